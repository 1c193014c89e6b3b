// The baseline of the scenarios with planted DLLs: a program that imports what setup.exe and
// the launcher import (kernel32, msvcrt, user32, gdi32), narrows the DLL search first as they
// do, and ends. The marker DLLs it loads beside it are those that Wine's own DLLs load before
// any code of a program runs (tests/e2e/run-scenarios, `planted-dlls`).
#include <windows.h>

#include "platform/system_libraries.h"

int main() {
  platform::restrict_library_search();
  return GetDesktopWindow() != nullptr && GetStockObject(WHITE_BRUSH) != nullptr ? 0 : 1;
}
