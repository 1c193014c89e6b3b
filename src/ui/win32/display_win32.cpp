// Texts, screen scale, fonts, colours and window names for the win32 toolkit.
#include <map>
#include <tuple>

#include "text/cp1252.h"
#include "ui/win32/win32_ui.h"
#include "ui/win32/window_names.h"

namespace ui::win32 {

std::wstring wide(std::string_view text) {
  const std::u16string w = cp1252::to_utf16(text);
  return std::wstring(w.begin(), w.end());
}

std::string narrow(std::wstring_view text) {
  return cp1252::from_utf16(std::u16string(text.begin(), text.end()));
}

std::wstring window_text(HWND hwnd) {
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
  return text;
}

int screen_dpi() {
  // The program draws its own layout at the screen's scale, so Windows must not stretch
  // it a second time; that has to be said before the first window or measurement.
  static const int dpi = [] {
    SetProcessDPIAware();
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

int scaled(int designed) { return MulDiv(designed, screen_dpi(), 96); }

RECT scaled(const Rect& r) {
  const int left = scaled(r.left), top = scaled(r.top);
  return {left, top, left + scaled(r.width), top + scaled(r.height)};
}

HFONT font_handle(const Font& font) {
  using Key = std::tuple<std::string, int, bool, bool, bool, bool>;
  static std::map<Key, HFONT> fonts;
  const Key key{font.name, font.pixels, font.bold, font.italic, font.strike_out, font.fixed_pitch};
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  const HFONT made =
      CreateFontW(-scaled(font.pixels), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic,
                  FALSE, font.strike_out, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY,
                  font.fixed_pitch ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_DONTCARE,
                  wide(font.name).c_str());
  fonts.emplace(key, made);
  return made;
}

COLORREF native_color(Color c) {
  switch (c) {
    case colors::kButtonFace: return GetSysColor(COLOR_BTNFACE);
    case colors::kHighlight: return GetSysColor(COLOR_HIGHLIGHT);
    case colors::kHighlightText: return GetSysColor(COLOR_HIGHLIGHTTEXT);
    default: return static_cast<COLORREF>(c);
  }
}

HBRUSH brush(Color c) {
  static std::map<COLORREF, HBRUSH> brushes;
  const COLORREF native = native_color(c);
  auto found = brushes.find(native);
  if (found != brushes.end()) return found->second;
  return brushes.emplace(native, CreateSolidBrush(native)).first->second;
}

void name_window(HWND hwnd, const std::string& name) { attach_window_name(hwnd, wide(name)); }

void unname_window(HWND hwnd) { detach_window_name(hwnd); }

std::string window_name(HWND hwnd) { return narrow(read_window_name(hwnd)); }

}  // namespace ui::win32
