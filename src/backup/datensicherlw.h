// The backup drive: the probe that makes sure it can be used, and the dialog in which the
// user names another one.
#pragma once

#include <cstdint>

#include "ui/form.h"

namespace weiherix {

// Probes drive sich_lw and talks the user through a missing disk, a write-protected disk
// or a faulty drive. taste = 27 afterwards: cancelled; otherwise sich_lw is usable.
// `nur_lesen`: only reading follows.
void laufwerk_pruefen(bool nur_lesen);

class Tdatensicherlwfrm : public ui::Form {
 public:
  Tdatensicherlwfrm();

  ui::Label Label1;
  ui::Edit Edit1;
  ui::Button ok;
  ui::Button abbrechen;

 private:
  void FormActivate();
  void okClick();
  void abbrechenClick();
};

// Shows the backup drive dialog; taste = 27 afterwards: cancelled, else sich_lw is set.
void sicherungslaufwerk_waehlen();

// Note `hinweis` about drive sich_lw (its letter as parameter), then question 9910: try
// the same drive again, or name another in the backup drive dialog. False when the user
// cancelled (taste = 27).
bool laufwerk_nochmal_oder_anderes(std::uint16_t hinweis);

}  // namespace weiherix
