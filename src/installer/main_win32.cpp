// The entry of setup.exe.
#include <windows.h>

#include "installer/setupunit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return weiherix::setup_ausfuehren(); }
