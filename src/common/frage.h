// The question window: yes, no, cancel and help.
#pragma once

#include "ui/form.h"

namespace weiherix {

class Tfragefrm : public ui::Form {
 public:
  Tfragefrm();

  ui::Label Label1;
  ui::Picture Image1;
  ui::Button button_ja;
  ui::Button button_esc;
  ui::Button button_Hilfe;
  ui::Button button_nein;

 private:
  void FormActivate();
  void FormKeyDown(int key);
  void button_jaClick();
  void button_escClick();
  void button_HilfeClick();
  void button_neinClick();
};

extern Tfragefrm* fragefrm;

}  // namespace weiherix
