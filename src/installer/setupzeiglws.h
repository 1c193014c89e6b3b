// The choice among several drives that hold an earlier installation.
#pragma once

#include "ui/form.h"

namespace weiherix {

class Tsetupzeiglwsfrm : public ui::Form {
 public:
  Tsetupzeiglwsfrm();

  ui::Label Label1;
  ui::Label Label3;
  ui::Button button_ok;
  ui::RadioGroup RadioGroup1;

 private:
  void FormActivate();
  void RadioGroup1Click();
  void button_okClick();
};

}  // namespace weiherix
