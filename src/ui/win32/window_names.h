// How a window carries the name that tests and the end-to-end driver find it by: the
// window property "WxName" holds a global atom of the name. The toolkit names its windows
// this way; the driver reads the names from another process, so this header depends on
// nothing but Windows.
#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

inline constexpr wchar_t kWindowNameProperty[] = L"WxName";

// A form answers this registered message, sent with a control's window as wParam, with
// the size in real pixels that the control's text takes as the control draws it (with its
// own font; a word-wrapped label's text broken at its client width): MAKELRESULT(width,
// height). 0 for a window without such a text. Another process uses it to check that
// every text fits its control.
inline constexpr wchar_t kTextExtentMessage[] = L"WxTextExtent";

inline void attach_window_name(HWND hwnd, const std::wstring& name) {
  const ATOM atom = GlobalAddAtomW(name.c_str());
  SetPropW(hwnd, kWindowNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

inline void detach_window_name(HWND hwnd) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(hwnd, kWindowNameProperty)));
  if (atom != 0) GlobalDeleteAtom(atom);
}

// The window's name; empty when it has none.
inline std::wstring read_window_name(HWND hwnd) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(hwnd, kWindowNameProperty)));
  if (atom == 0) return {};
  wchar_t name[256];
  const UINT length = GlobalGetAtomNameW(atom, name, 256);
  return std::wstring(name, length);
}

}  // namespace ui::win32
