// The entry of setup.exe. The C run time of the Windows build calls main for a program of
// the window subsystem too; the setup takes nothing from its command line.
#include "installer/setupunit.h"

int main() { return weiherix::setup_ausfuehren(); }
