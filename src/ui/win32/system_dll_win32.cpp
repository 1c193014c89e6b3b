// Functions that not every Windows the programs support has: those newer than Windows 7,
// and those of DLLs that are not KnownDLLs (oleacc.dll). Each is looked up when first
// needed, in the DLL of that name in System32 and nowhere else, so that no DLL of the same
// name beside the program or in the current folder is ever loaded; where this Windows
// lacks it, the caller does without.
#include <map>
#include <string>

#include "ui/win32/win32_ui.h"

namespace ui::win32 {

namespace {

HMODULE load_system_dll(const wchar_t* name) {
  // LOAD_LIBRARY_SEARCH_SYSTEM32 needs Windows 8, or Windows 7 with update KB2533623;
  // without it the call fails, and the DLL's full path in System32 does the same.
  if (HMODULE dll = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return dll;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  // The DLL's own imports are then looked for beside it, in System32, too.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

FARPROC system_proc(const wchar_t* dll, const char* name) {
  // Loaded once and kept for the life of the process, as an imported DLL would be.
  static std::map<std::wstring, HMODULE> loaded;
  auto found = loaded.find(dll);
  if (found == loaded.end()) found = loaded.emplace(dll, load_system_dll(dll)).first;
  return found->second ? GetProcAddress(found->second, name) : nullptr;
}

int window_dpi(HWND hwnd) {
  // Windows 10 1607 and later; before, the system's DPI is that of the screen the windows
  // start on.
  static const auto get_dpi = system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  const UINT dpi = get_dpi && hwnd ? get_dpi(hwnd) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : screen_dpi();
}

void add_frame(RECT& r, HWND hwnd, int dpi) {
  static const auto adjust =
      system_function<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  if (!adjust || !adjust(&r, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  }
}

}  // namespace ui::win32
