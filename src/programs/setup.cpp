// The entry of setup.exe. The C run time of the Windows build calls main for a program of
// the window subsystem too; the setup takes nothing from its command line. It runs from a
// medium or from a launcher's folder, among files it does not know: before anything else,
// DLLs come from the system folder only.
#include "installer/setupunit.h"
#include "platform/system_libraries.h"

int main() {
  platform::restrict_library_search();
  return weiherix::setup_ausfuehren();
}
