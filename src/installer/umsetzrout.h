// The conversion of data of version 3.6 to the current version 3.7, shown as a window that
// does the work by its timer about a second after it appeared.
#pragma once

#include "ui/form.h"

namespace weiherix {

// Removes the journal of an interrupted conversion (and its unfinished temporary file):
// beside data that are converted already, or that a restore is about to replace, it
// belongs to nothing.
void umsetzprotokoll_entfernen();

class Tumsetzroutfrm : public ui::Form {
 public:
  Tumsetzroutfrm();

  ui::Label Label1;
  ui::Timer Timer1;

  void Timer1Timer();
};

}  // namespace weiherix
