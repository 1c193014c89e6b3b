// What the win32 files of the form toolkit share among themselves. Only src/ui/win32 and
// its tests include this header: native handles stay out of the portable model.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/string_grid.h"

namespace ui::win32 {

// Texts of the system are code page 1252; Windows gets them as UTF-16 (cp1252::to_wide).
std::string narrow(std::wstring_view text);
std::wstring window_text(HWND hwnd);

// Geometry is designed at 96 DPI. Each form draws it at a scale of its own, given as the
// DPI it stands for: that of the monitor the window is on, or less where its layout would
// not fit the screen (form_win32.cpp).
// The system's DPI: the scale of a window before it knows its monitor.
int screen_dpi();
int scaled(int designed, int dpi);
RECT scaled(const Rect& r, int dpi);
// The scale of the form's layout, and of the control's form.
int form_dpi(const Form& form);
inline int dpi_of(const Control& c) { return form_dpi(c.form()); }

// Fonts and brushes live as long as the program; there are only a handful of each.
// A font at a scale: its texts grow by the same factor as the geometry.
HFONT font_handle(const Font& font, int dpi);
// The size of one line of text in the font at a scale, in real pixels; the height is a
// line's.
SIZE text_extent(const Font& font, std::string_view text, int dpi);
COLORREF native_color(Color c);
HBRUSH brush(Color c);

// The name a driver in another process finds a window by (window_names.h), in the
// program's code page.
void name_window(HWND hwnd, const std::string& name);
void unname_window(HWND hwnd);
std::string window_name(HWND hwnd);

// The work area of the screen in real pixels: of the primary monitor, or of the monitor
// the window is on.
Rect native_work_area();
Rect native_work_area(HWND hwnd);

// Functions that not every supported Windows has (system_dll_win32.cpp): newer than
// Windows 7, or in a DLL that is not a KnownDLL, such as oleacc.dll. Looked up when first
// needed, from System32 only; nullptr where this Windows lacks the function.
FARPROC system_proc(const wchar_t* dll, const char* name);
template <typename FunctionPointer>
FunctionPointer system_function(const wchar_t* dll, const char* name) {
  return reinterpret_cast<FunctionPointer>(reinterpret_cast<void*>(system_proc(dll, name)));
}
// The DPI of the monitor the window is on, where Windows says it (Windows 10 1607 and
// later); the system's elsewhere.
int window_dpi(HWND hwnd);
// Makes r, a client area, the window's whole rectangle with its frame as it is at `dpi`.
void add_frame(RECT& r, HWND hwnd, int dpi);

// The native window of a form; nullptr until the form is first shown.
HWND form_window(const Form& form);
// One message as the toolkit's loops handle it: the keys a form reacts to first.
void dispatch(MSG& msg);

// Controls (controls_win32.cpp).
void create_control_window(Control& control, HWND parent);
// WM_COMMAND from a child window of a form.
void control_command(HWND child, int code);
// WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT: nullptr when the child is none of ours.
HBRUSH control_colors(HWND child, HDC dc, bool edit);
void draw_control(const DRAWITEMSTRUCT& item);
// The answer to kTextExtentMessage (window_names.h) for one of the form's controls.
LRESULT shown_text_extent(HWND child);
// The control's own window, or nullptr before the form was shown.
HWND control_window(const Control& control);
// The window that takes the keyboard focus for the control, if it can have it now.
HWND focus_window(const Control& control);
// The windows Tab visits, in the form's tab order.
std::vector<HWND> tab_stops(const Form& form);
Control* control_of(HWND hwnd);

// WM_GETOBJECT for screen readers (accessible_win32.cpp): the answer of a grid's window,
// and of an edit field's; 0 where Windows' own answer stands.
LRESULT grid_object(HWND hwnd, WPARAM wp, LPARAM lp);
LRESULT field_object(HWND hwnd, WPARAM wp, LPARAM lp);

// Grids (grid_win32.cpp): the window class of our own grid, and how its window follows
// the model: scroll bars and a new painting.
const wchar_t* grid_window_class();
void grid_changed(HWND hwnd, const StringGrid& grid);

// A picture decoded once (JPEG, or any format GDI+ reads) and drawn on demand.
class Image {
 public:
  // nullptr when the program has no such RCDATA resource or it does not decode.
  static std::unique_ptr<Image> from_resource(std::string_view name);
  static std::unique_ptr<Image> from_bytes(const void* data, std::size_t size);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  void draw(HDC dc, const RECT& box, bool proportional) const;

 private:
  Image(HBITMAP bitmap, int width, int height);
  HBITMAP bitmap_;
  int width_, height_;
};

// Where a picture of the given size goes in `box`: the whole box, or the largest
// rectangle of the picture's proportions, centred.
RECT fit(const RECT& box, int width, int height, bool proportional);

}  // namespace ui::win32
