// The message window: errors, information and free texts, with OK, cancel and help.
#pragma once

#include "ui/form.h"

namespace weiherix {

class Tinfofrm : public ui::Form {
 public:
  Tinfofrm();

  ui::Picture Image1;
  ui::Label Label1;
  ui::Button button_ok;
  ui::Button button_esc;
  ui::Button button_Hilfe;

 private:
  void FormActivate();
  void FormKeyDown(int key);
  void button_okClick();
  void button_escClick();
  void button_HilfeClick();
};

// The window while it is shown.
extern Tinfofrm* infofrm;

// What the message window and the question window share: no buttons in the title bar,
// keys seen by the window first, the picture drawn transparent, the text in Arial of 15
// pixels, wrapped and centred vertically.
void meldungsfenster_einrichten(ui::Form& form, ui::Picture& bild, ui::Label& text);

}  // namespace weiherix
