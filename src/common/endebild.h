// The end picture: the product, the maker and a farewell, for two seconds.
#pragma once

#include "ui/form.h"

namespace weiherix {

class Tendebildfrm : public ui::Form {
 public:
  Tendebildfrm();

  ui::Label Label1;
  ui::Label Label2;
  ui::Label Label3;
  ui::Picture Image1;
  ui::Picture Image2;
  ui::Picture Image3;
  ui::Label Label7;
  ui::Label Label9;
  ui::Timer Timer1;

 private:
  void Timer1Timer();
};

// Whether the screen's work area is wider than 800 pixels, measured once per run by the
// first end picture.
struct Endebildzustand {
  bool grosser_schirm = false;
  bool schirm_pruefen = true;

  bool operator==(const Endebildzustand&) const = default;
};
extern Endebildzustand endebildzustand;
inline bool& grosser_schirm = endebildzustand.grosser_schirm;
inline bool& schirm_pruefen = endebildzustand.schirm_pruefen;

// As at process start: the next end picture measures the screen.
void endebild_anfangszustand();

}  // namespace weiherix
