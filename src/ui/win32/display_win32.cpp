// Texts, screen scale, fonts, colours and window names for the win32 toolkit.
#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "text/cp1252.h"
#include "ui/win32/win32_ui.h"
#include "ui/win32/window_names.h"

namespace ui::win32 {

std::string narrow(std::wstring_view text) {
  return cp1252::from_utf16(std::u16string(text.begin(), text.end()));
}

std::wstring window_text(HWND hwnd) {
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
  return text;
}

int screen_dpi() {
  // The program draws its own layout at each monitor's scale, so Windows must not stretch
  // it a second time. The manifest says so for each monitor; a program without one says
  // here, before the first window or measurement, that it draws at the system's scale
  // (where the manifest has spoken, this call changes nothing).
  static const int dpi = [] {
    SetProcessDPIAware();
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

int scaled(int designed, int dpi) { return MulDiv(designed, dpi, 96); }

Rect native_work_area() {
  screen_dpi();  // real pixels, not those of a 96 DPI screen Windows pretends
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect native_work_area(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return native_work_area();
  }
  const RECT& r = monitor.rcWork;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT scaled(const Rect& r, int dpi) {
  const int left = scaled(r.left, dpi), top = scaled(r.top, dpi);
  return {left, top, left + scaled(r.width, dpi), top + scaled(r.height, dpi)};
}

namespace {

int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool face_installed(const std::wstring& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, face.size());
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, note_face, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

struct FixedFace {
  std::wstring name;
  int rank = -1;
};

// Every face of fixed pitch is a candidate; scalable faces of the modern family that
// have the Western characters come first, and the first found of a rank stays.
int CALLBACK rank_face(const LOGFONTW* face, const TEXTMETRICW* metrics, DWORD type,
                       LPARAM best) {
  // TMPF_FIXED_PITCH set means variable pitch: the bit's name says the opposite.
  if ((metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) != 0 || face->lfFaceName[0] == L'@') {
    return 1;
  }
  const int rank = ((type & TRUETYPE_FONTTYPE) ? 4 : 0) +
                   ((face->lfPitchAndFamily & 0xF0) == FF_MODERN ? 2 : 0) +
                   (face->lfCharSet == ANSI_CHARSET ? 1 : 0);
  auto& chosen = *reinterpret_cast<FixedFace*>(best);
  if (rank > chosen.rank) chosen = {face->lfFaceName, rank};
  return 1;
}

// The system's own choice of a face with characters of equal width, asked for once.
const std::wstring& fixed_pitch_face() {
  static const std::wstring face = [] {
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    FixedFace best;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &all, rank_face, reinterpret_cast<LPARAM>(&best), 0);
    ReleaseDC(nullptr, screen);
    return best.name;
  }();
  return face;
}

}  // namespace

namespace {

HFONT make_font(const Font& font, const std::wstring& face, int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE,
                     font.strike_out, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY,
                     font.fixed_pitch ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

// The width of a line of text and the height of a line, in real pixels.
SIZE measure(HFONT font, std::wstring_view text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  size.cy = metrics.tmHeight;
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size;
}

// Text of the kind the windows show, to compare a font's widths at two sizes.
constexpr std::wstring_view kSample =
    L"Das Weiherwerk WEIHERIX steht allen Mitarbeitern zur Verfügung; Laufwerk ÄÖÜäöüß "
    L"0123456789 VESKAN-Software (mind. 20 MB)";

// The fonts and brushes made so far, kept for the life of the program: a program uses a
// handful of each, looked up one by one (no tree, whose code would be part of the launcher).
template <typename Key, typename Handle>
struct HandleCache {
  std::vector<std::pair<Key, Handle>> made;

  const Handle* find(const Key& key) const {
    const auto found = std::find_if(made.begin(), made.end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    return found != made.end() ? &found->second : nullptr;
  }
};

}  // namespace

HFONT font_handle(const Font& font, int dpi) {
  using Key = std::tuple<std::string, int, bool, bool, bool, bool, int>;
  static HandleCache<Key, HFONT> fonts;
  const Key key{font.name,       font.pixels,      font.bold, font.italic,
                font.strike_out, font.fixed_pitch, dpi};
  if (const HFONT* found = fonts.find(key)) return *found;
  std::wstring face = cp1252::to_wide(font.name);
  // Where the named face is missing, Windows would substitute a proportional one for a
  // fixed-pitch request as readily as any other; a face of fixed pitch is picked instead.
  if (font.fixed_pitch && !face_installed(face) && !fixed_pitch_face().empty()) {
    face = fixed_pitch_face();
  }
  int pixels = scaled(font.pixels, dpi);
  HFONT made = make_font(font, face, pixels);
  if (dpi != 96) {
    // Text grows with the screen's scale as the geometry does, no more: a font's widths
    // do not grow in proportion to its height (hinting, rounding of the height), so the
    // scaled font is made smaller until a line and its height take no more room than the
    // designed font's, scaled. Texts that fit their designed boxes fit at every scale.
    HFONT designed = make_font(font, face, font.pixels);
    const SIZE at96 = measure(designed, kSample);
    DeleteObject(designed);
    const LONG width = scaled(at96.cx, dpi), height = scaled(at96.cy, dpi);
    for (SIZE now = measure(made, kSample);
         pixels > 1 && (now.cx > width || now.cy > height); now = measure(made, kSample)) {
      DeleteObject(made);
      made = make_font(font, face, --pixels);
    }
  }
  fonts.made.emplace_back(key, made);
  return made;
}

SIZE text_extent(const Font& font, std::string_view text, int dpi) {
  return measure(font_handle(font, dpi), cp1252::to_wide(text));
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
  static HandleCache<COLORREF, HBRUSH> brushes;
  const COLORREF native = native_color(c);
  if (const HBRUSH* found = brushes.find(native)) return *found;
  return brushes.made.emplace_back(native, CreateSolidBrush(native)).second;
}

void name_window(HWND hwnd, const std::string& name) {
  attach_window_name(hwnd, cp1252::to_wide(name));
}

void unname_window(HWND hwnd) { detach_window_name(hwnd); }

std::string window_name(HWND hwnd) { return narrow(read_window_name(hwnd)); }

}  // namespace ui::win32
