// A window's own DPI and frame, where Windows says them (Windows 10 1607 and later): looked
// up when first needed, from System32 only (platform/system_libraries.h), so that the
// programs still start on older Windows, which lack them; there the system's DPI serves.
#include "platform/system_libraries.h"
#include "ui/win32/win32_ui.h"

namespace ui::win32 {

namespace {

using GetDpiForWindowFn = UINT WINAPI(HWND);
using AdjustWindowRectExForDpiFn = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int window_dpi(HWND hwnd) {
  // Windows 10 1607 and later; before, the system's DPI is that of the screen the windows
  // start on.
  static const auto get_dpi =
      platform::system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  const UINT dpi = get_dpi && hwnd ? get_dpi(hwnd) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : screen_dpi();
}

void add_frame(RECT& r, HWND hwnd, int dpi) {
  static const auto adjust = platform::system_function<AdjustWindowRectExForDpiFn>(
      L"user32.dll", "AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  if (!adjust || !adjust(&r, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  }
}

}  // namespace ui::win32
