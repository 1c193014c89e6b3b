// DLLs from the system folder only, for the Windows programs. A program started from the
// user's Downloads folder shares that folder with whatever else the browser put there, and
// Windows looks for a DLL in the program's own folder before its system folder: a file
// named like a DLL the program loads would run with the user's rights. So the programs
// import only DLLs that Windows takes from its own folder whatever lies beside them (the
// KnownDLLs kernel32, user32, gdi32 and msvcrt), narrow the search for every other DLL to
// System32 before anything else is loaded, and load the other system DLLs they use (the
// common controls, GDI+, ole32) themselves, from there.
#pragma once

namespace platform {

// Called first in main: from then on every DLL the process loads by name, those that
// Windows' own DLLs load included, comes from System32 (or from the side-by-side store,
// where the program's manifest names an assembly). Windows Vista and 7 without update
// KB2533623 lack that; there the current folder at least leaves the search, and the two
// functions below still load their DLLs by full path.
void restrict_library_search();

// Loads the system DLL `library` ("gdiplus.dll") from System32 and keeps it loaded; false
// when the system has none. A DLL that is loaded is what a later load by its name finds,
// so this also serves the DLLs that Windows' own DLLs load by their delayed imports: not
// every loader narrows those (Windows without the update narrows none, Wine not these).
bool load_system_library(const wchar_t* library);

// The function `function` of the system DLL `library`, which load_system_library loads;
// nullptr when the system has no such DLL or function.
void* system_function(const wchar_t* library, const char* function);

// The same with the function's own type: system_function<decltype(GdiplusStartup)>(...).
template <class Function>
Function* system_function(const wchar_t* library, const char* function) {
  return reinterpret_cast<Function*>(system_function(library, function));
}

}  // namespace platform
