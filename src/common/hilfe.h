// The help window: ten lines of help text of one topic.
#pragma once

#include "ui/form.h"

namespace weiherix {

class Thilfefrm : public ui::Form {
 public:
  Thilfefrm();

  ui::Picture Image1;
  ui::Button button_ende;
  ui::StaticText StaticText1;

 private:
  void FormActivate();
};

extern Thilfefrm* hilfefrm;

}  // namespace weiherix
