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

// The DPI of the monitor the window is on, where Windows says it (Windows 10 1607 and
// later; dpi_win32.cpp); the system's elsewhere.
int window_dpi(HWND hwnd);
// Makes r, a client area, the window's whole rectangle with its frame as it is at `dpi`.
void add_frame(RECT& r, HWND hwnd, int dpi);

// The native window of a form; nullptr until the form is first shown.
HWND form_window(const Form& form);
// One message as the toolkit's loops handle it: the keys a form reacts to first.
void dispatch(MSG& msg);

// Controls (controls_win32.cpp).

// What a kind of control keeps beside its window (a picture its decoded image).
class KindState {
 public:
  virtual ~KindState() = default;
};

// What an owner-drawn label's picture shows besides its text.
struct LabelLook {
  COLORREF fill = 0;
  COLORREF ink = 0;
  HFONT font = nullptr;
  UINT format = 0;
  bool centred = false;
  bool enabled = false;
  bool operator==(const LabelLook&) const = default;
};

// The native side of a control: its window, kept in GWLP_USERDATA of that window (and of
// a radio group's items).
struct ControlWindow {
  Control* control;
  LabelLook look;  // of a label: as it was drawn last
  HWND hwnd = nullptr;
  // What the window was last given, so that an update asks the window nothing: the text
  // (of all but an edit, which the user changes), its place in the form and its font.
  std::wstring text;
  RECT place{};
  HFONT font = nullptr;
  // A radio group is a group box with one radio button per item on the form beside it.
  std::vector<HWND> items;
  std::vector<std::string> item_texts;
  HFONT items_font = nullptr;
  bool is_default = false;  // the push button style the button has now
  // What its kind's peer keeps (backend::KindPeer below).
  std::unique_ptr<KindState> kind_state;
};

void create_control_window(Control& control, HWND parent);
// WM_COMMAND from a child window of a form.
void control_command(HWND child, int code);
// WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT: nullptr when the child is none of ours.
HBRUSH control_colors(HWND child, HDC dc, bool edit);
void draw_control(const DRAWITEMSTRUCT& item);
// What lies beneath the controls at `area` (real pixels of the form's client area): the
// form's colour and its pictures over it, their transparent parts letting it show. `dc`
// shows the client area's point `origin` at its own (0, 0).
void paint_form_background(const Form& form, HDC dc, const RECT& area, POINT origin);
// The answer to kTextExtentMessage (window_names.h) for one of the form's controls.
LRESULT shown_text_extent(HWND child);
// The control's own window, or nullptr before the form was shown.
HWND control_window(const Control& control);
// The window that takes the keyboard focus for the control, if it can have it now.
HWND focus_window(const Control& control);
// The windows Tab visits, in the form's tab order.
std::vector<HWND> tab_stops(const Form& form);
Control* control_of(HWND hwnd);
ControlWindow* window_of(HWND hwnd);

// WM_GETOBJECT for screen readers (accessible_win32.cpp): the answer of a grid's window;
// 0 where Windows' own answer stands. An edit field's answer is its kind's (edit_peer).
LRESULT grid_object(HWND hwnd, WPARAM wp, LPARAM lp);

// A picture decoded once (PNG, JPEG, or any format GDI+ reads), perhaps in several sizes,
// and drawn on demand over what lies beneath it: its transparent parts let that show.
class Image {
 public:
  // The RCDATA resource NAME and, where the program has it, NAME_2X, the same picture
  // twice as large; nullptr when there is no NAME or it does not decode.
  static std::unique_ptr<Image> from_resource(std::string_view name);
  // nullptr when the bytes do not decode.
  static std::unique_ptr<Image> from_bytes(const void* data, std::size_t size);
  // The same picture in another size; false when the bytes do not decode.
  bool add_size(const void* data, std::size_t size);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Of the first size, the one of the layouts.
  int width() const { return sizes_.front().width; }
  int height() const { return sizes_.front().height; }
  // Into `box`, in the picture's proportions or filling it, from the smallest size that
  // is not smaller than the place (the largest where none is).
  void draw(HDC dc, const RECT& box, bool proportional) const;

 private:
  struct Size {
    void* bitmap = nullptr;  // GDI+'s
    int width = 0, height = 0;
  };
  Image() = default;
  const Size& size_for(int width, int height) const;
  // The picture drawn for a place of width × height into drawn_.
  void render(int width, int height) const;
  std::vector<Size> sizes_;
  // The picture as last drawn, for the size of its place: a place is painted often, in
  // the same size, also in pieces (the labels over it).
  mutable HBITMAP drawn_ = nullptr;
  mutable int drawn_width_ = 0, drawn_height_ = 0;
};

// Where a picture of the given size goes in `box`: the whole box, or the largest
// rectangle of the picture's proportions, centred.
RECT fit(const RECT& box, int width, int height, bool proportional);

}  // namespace ui::win32

namespace ui::backend {

// What a kind of control that not every program has adds to the standard windows of
// controls_win32.cpp, each in the file of its kind: the edit field's name for screen
// readers (accessible_win32.cpp), the picture (pictures_win32.cpp), the grid
// (grid_win32.cpp).
struct KindPeer {
  // The window class of the control's window in place of its kind's standard one.
  const wchar_t* (*window_class)() = nullptr;
  // What the window keeps of its kind beyond text, place, state and font, after it was
  // `made` with the control's state or when the control changed.
  void (*update)(win32::ControlWindow& w, bool made) = nullptr;
  // Draws the control where it lies beneath the others, at `box` of `dc`.
  void (*draw_background)(const win32::ControlWindow& w, HDC dc, const RECT& box) = nullptr;
};

}  // namespace ui::backend
