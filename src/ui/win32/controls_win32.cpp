// The controls of a form as standard Windows controls: STATIC, EDIT, BUTTON and the
// progress bar of the common controls. Each native window carries its control's name for
// the driver of the real program, and its ControlWindow in GWLP_USERDATA for us.
#include "ui/win32/win32_ui.h"
// After windows.h, whose declarations commctrl.h builds on.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/system_libraries.h"
#include "text/cp1252.h"
#include "ui/backend.h"

namespace ui::win32 {

namespace {

UINT label_format(const Label& label);

LabelLook look_of(const Label& label) {
  return {native_color(label.transparent ? label.form().color : label.background),
          native_color(label.font().color),
          font_handle(label.font(), dpi_of(label)),
          label_format(label),
          label.center_vertically,
          label.enabled()};
}

ControlWindow* peer_of(const Control& c) { return static_cast<ControlWindow*>(c.peer); }

// What a child window is made from.
struct ChildWindow {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
  RECT place;  // real pixels in the form's client area
  std::wstring text;
};

HWND make_child(HWND parent, const ChildWindow& args, ControlWindow& owner,
                const std::string& name) {
  const RECT& r = args.place;
  HWND hwnd =
      CreateWindowExW(args.ex_style, args.window_class, args.text.c_str(),
                      WS_CHILD | WS_CLIPSIBLINGS | args.style, r.left, r.top, r.right - r.left,
                      r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return nullptr;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&owner));
  name_window(hwnd, name);
  const Control& c = *owner.control;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_handle(c.font(), dpi_of(c))), FALSE);
  return hwnd;
}

void destroy_child(HWND hwnd) {
  unname_window(hwnd);
  DestroyWindow(hwnd);
}

DWORD state_style(const Control& c) {
  return (c.visible() ? WS_VISIBLE : 0) | (c.enabled() ? 0 : WS_DISABLED);
}

// Static texts keep their lines apart with CR alone; the STATIC control breaks at CR LF.
std::wstring with_line_feeds(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

std::wstring native_text(const Control& c) {
  const std::wstring text = cp1252::to_wide(c.text());
  return c.kind() == Control::Kind::static_text ? with_line_feeds(text) : text;
}

// As in Windows dialogs, the button drawn as the default is the one Enter presses: the
// focused button, else the form's default button.
bool drawn_as_default(const Button& b) { return b.form().enter_button() == &b; }

DWORD button_style(const Button& b) {
  return (drawn_as_default(b) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY;
}

// No ES_AUTOHSCROLL: the field never scrolls, so it refuses typing that would not be seen
// and always shows all of what the program will use.
DWORD edit_style(const Edit& e) {
  return WS_TABSTOP | (e.upper_case ? ES_UPPERCASE : 0) | (e.hide_selection ? 0 : ES_NOHIDESEL);
}

ChildWindow child_for(const Control& c) {
  ChildWindow args{L"STATIC", state_style(c), 0, scaled(c.bounds(), dpi_of(c)), native_text(c)};
  switch (c.kind()) {
    case Control::Kind::label:
    case Control::Kind::picture:
      args.style |= SS_OWNERDRAW;
      break;
    case Control::Kind::static_text:
      args.style |= SS_LEFT | SS_NOPREFIX;
      break;
    case Control::Kind::edit:
      args.window_class = L"EDIT";
      args.style |= edit_style(static_cast<const Edit&>(c));
      args.ex_style = WS_EX_CLIENTEDGE;
      break;
    case Control::Kind::button:
      args.window_class = L"BUTTON";
      args.style |= button_style(static_cast<const Button&>(c)) | WS_TABSTOP;
      break;
    case Control::Kind::radio_group:
      args.window_class = L"BUTTON";
      args.style |= BS_GROUPBOX;
      // A group box paints only its frame and caption: it must not be cut out of the
      // form's background, or its inside stays unpainted.
      args.ex_style = WS_EX_TRANSPARENT;
      break;
    case Control::Kind::progress_bar:
      args.window_class = PROGRESS_CLASSW;
      break;
    case Control::Kind::grid:
      args.style |= WS_TABSTOP | WS_BORDER;
      break;
  }
  if (const backend::KindPeer* kind = c.kind_peer(); kind && kind->window_class) {
    args.window_class = kind->window_class();
  }
  return args;
}

int text_height(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// The items share the group's height below its caption evenly, top to bottom.
RECT item_place(const RadioGroup& group, std::size_t index) {
  const int dpi = dpi_of(group);
  const RECT box = scaled(group.bounds(), dpi);
  const int caption = text_height(font_handle(group.font(), dpi));
  const int count = static_cast<int>(group.items().size());
  const int inner = (box.bottom - box.top) - caption - scaled(4, dpi);
  const int each = std::max(inner / count, 1);
  const int top = box.top + caption + (inner - each * count) / 2 + static_cast<int>(index) * each;
  return {box.left + scaled(8, dpi), top, box.right - scaled(8, dpi), top + each};
}

void show_checks(const ControlWindow& w) {
  const int selected = static_cast<const RadioGroup&>(*w.control).item_index();
  for (std::size_t i = 0; i < w.items.size(); ++i) {
    const bool checked = static_cast<int>(i) == selected;
    SendMessageW(w.items[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void make_items(ControlWindow& w) {
  const auto& group = static_cast<const RadioGroup&>(*w.control);
  for (HWND item : w.items) destroy_child(item);
  w.items.clear();
  HWND parent = GetParent(w.hwnd);
  for (std::size_t i = 0; i < group.items().size(); ++i) {
    const DWORD first = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
    // Plain radio buttons: the model decides which one is checked, not the control.
    const ChildWindow args{L"BUTTON", BS_RADIOBUTTON | BS_NOTIFY | first | state_style(group), 0,
                           item_place(group, i), cp1252::to_wide(group.items()[i])};
    HWND item = make_child(parent, args, w, group.name() + "." + std::to_string(i));
    // Above the group box, which would otherwise paint its frame over them.
    SetWindowPos(item, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    w.items.push_back(item);
  }
  w.item_texts = group.items();
  w.items_font = font_handle(group.font(), dpi_of(group));
  show_checks(w);
}

// The places of a window and of its radio items follow the control's bounds.
// True when the window was moved or resized.
bool update_place(ControlWindow& w) {
  const RECT r = scaled(w.control->bounds(), dpi_of(*w.control));
  // Moving a window to where it is still costs a round of messages and a call to the
  // window server; a label whose text changes for every file of an installation is
  // updated often, almost always in place.
  const bool moved = !EqualRect(&w.place, &r);
  if (moved) {
    SetWindowPos(w.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    w.place = r;
  }
  if (w.control->kind() != Control::Kind::radio_group) return moved;
  const auto& group = static_cast<const RadioGroup&>(*w.control);
  for (std::size_t i = 0; i < w.items.size(); ++i) {
    const RECT item = item_place(group, i);
    SetWindowPos(w.items[i], nullptr, item.left, item.top, item.right - item.left,
                 item.bottom - item.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return moved;
}

// `shown_font`: the font the window was last given.
void update_window(HWND hwnd, const Control& c, HFONT& shown_font) {
  const bool shown = (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != c.visible()) ShowWindow(hwnd, c.visible() ? SW_SHOWNA : SW_HIDE);
  if ((IsWindowEnabled(hwnd) != FALSE) != c.enabled()) EnableWindow(hwnd, c.enabled());
  const HFONT font = font_handle(c.font(), dpi_of(c));
  if (font != shown_font) {
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    shown_font = font;
  }
}

// What each kind of control keeps beyond text, place, state and font. `made`: the window
// has just been made with the control's state, so only what its style does not carry
// remains to be set; `redrawn`: the window has just drawn itself with a new text, where
// it stands now.
void update_kind(ControlWindow& w, bool made, bool redrawn = false) {
  Control& c = *w.control;
  switch (c.kind()) {
    case Control::Kind::label: {
      // Owner-drawn: colours and alignment show only when drawn again. A static control
      // draws itself anew when its text is set, so a new text in the old look needs no
      // second drawing (the installation changes a label for every file it copies).
      const LabelLook look = look_of(static_cast<const Label&>(c));
      if (!made && !(redrawn && look == w.look)) InvalidateRect(w.hwnd, nullptr, TRUE);
      w.look = look;
      break;
    }
    case Control::Kind::edit: {
      SendMessageW(w.hwnd, EM_LIMITTEXT, static_cast<Edit&>(c).max_length, 0);
      // A font change resets the margins; without one the caret covers the first letter.
      const int margin = scaled(Edit::kMargin, dpi_of(c));
      SendMessageW(w.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(margin, margin));
      break;
    }
    case Control::Kind::button: {
      auto& b = static_cast<Button&>(c);
      if (!made && drawn_as_default(b) != w.is_default) {
        SendMessageW(w.hwnd, BM_SETSTYLE, button_style(b), TRUE);
      }
      w.is_default = drawn_as_default(b);
      break;
    }
    case Control::Kind::radio_group:
      if (made || w.item_texts != static_cast<RadioGroup&>(c).items()) make_items(w);
      if (!made) show_checks(w);
      break;
    case Control::Kind::progress_bar:
      if (made) SendMessageW(w.hwnd, PBM_SETRANGE32, 0, 100);
      SendMessageW(w.hwnd, PBM_SETPOS, static_cast<ProgressBar&>(c).position(), 0);
      break;
    default:
      break;
  }
  if (const backend::KindPeer* kind = c.kind_peer(); kind && kind->update) kind->update(w, made);
}

void update(ControlWindow& w) {
  std::wstring text = native_text(*w.control);
  // Only real changes: setting an edit's text moves its caret and reports a change.
  if (w.control->kind() == Control::Kind::edit) w.text = window_text(w.hwnd);
  const bool text_set = w.text != text;
  if (text_set) {
    SetWindowTextW(w.hwnd, text.c_str());
    w.text = std::move(text);
  }
  // A label drawn with its new text and then moved shows what the move copied along.
  const bool moved = update_place(w);
  update_window(w.hwnd, *w.control, w.font);
  // The items were all made with one font and are given each new one together.
  const HFONT items_font = w.items_font;
  for (HWND item : w.items) {
    HFONT shown = items_font;
    update_window(item, *w.control, shown);
    w.items_font = shown;
  }
  update_kind(w, false, text_set && !moved);
}

UINT label_format(const Label& label) {
  UINT format = DT_NOPREFIX | (label.word_wrap ? DT_WORDBREAK : DT_SINGLELINE);
  if (label.align == Label::Align::center) format |= DT_CENTER;
  if (label.align == Label::Align::right) format |= DT_RIGHT;
  return format;
}

// The form's point where the window's client area begins.
POINT origin_of(const ControlWindow& w) { return {w.place.left, w.place.top}; }

void draw_label(const ControlWindow& w, const DRAWITEMSTRUCT& item) {
  const auto& label = static_cast<const Label&>(*w.control);
  RECT box = item.rcItem;
  if (label.transparent) {
    paint_form_background(label.form(), item.hDC, w.place, origin_of(w));
  } else {
    FillRect(item.hDC, &box, brush(label.background));
  }
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC,
               label.enabled() ? native_color(label.font().color) : GetSysColor(COLOR_GRAYTEXT));
  // The static control has selected the font it was given, which is the label's: selecting
  // it again and back costs the X11 driver a look-up of its settings each time.
  const HFONT font = font_handle(label.font(), dpi_of(label));
  const HGDIOBJ previous =
      GetCurrentObject(item.hDC, OBJ_FONT) == font ? nullptr : SelectObject(item.hDC, font);
  UINT format = label_format(label);
  const std::wstring text = cp1252::to_wide(label.text());
  if (label.center_vertically && label.word_wrap) {
    // DT_VCENTER works on single lines only: measure the wrapped block and move it down.
    RECT measured = box;
    DrawTextW(item.hDC, text.c_str(), -1, &measured, format | DT_CALCRECT);
    box.top += std::max(0L, ((box.bottom - box.top) - (measured.bottom - measured.top)) / 2);
  } else if (label.center_vertically) {
    format |= DT_VCENTER;
  }
  DrawTextW(item.hDC, text.c_str(), -1, &box, format);
  if (previous) SelectObject(item.hDC, previous);
}

// The picture as part of the form's background, over its colour (and any picture below).
void draw_picture(const ControlWindow& w, const DRAWITEMSTRUCT& item) {
  paint_form_background(w.control->form(), item.hDC, w.place, origin_of(w));
}

void choose(ControlWindow& w, HWND item) {
  auto& group = static_cast<RadioGroup&>(*w.control);
  const auto found = std::find(w.items.begin(), w.items.end(), item);
  if (found == w.items.end()) return;
  const int index = static_cast<int>(found - w.items.begin());
  // Clicking the item that is checked already changes nothing, so it reports nothing.
  if (index != group.item_index()) group.select(index);
}

// The common controls, asked once before the first control is made: the progress bar's
// window class exists only then. Their DLL is no KnownDLL, so it is loaded from the system
// folder, and so are the DLLs it loads later by delayed imports (Wine's: msimg32, ole32).
void start_common_controls() {
  static const bool started = [] {
    for (const wchar_t* later : {L"msimg32.dll", L"ole32.dll"}) {
      platform::load_system_library(later);
    }
    const auto init = platform::system_function<decltype(InitCommonControlsEx)>(
        L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    return init && init(&classes);
  }();
  static_cast<void>(started);
}

}  // namespace

void create_control_window(Control& control, HWND parent) {
  if (control.peer) return;
  start_common_controls();
  auto* w = new ControlWindow{&control};
  control.peer = w;
  const ChildWindow args = child_for(control);
  w->hwnd = make_child(parent, args, *w, control.name());
  if (!w->hwnd) return;
  w->text = args.text;
  w->place = args.place;
  w->font = font_handle(control.font(), dpi_of(control));
  update_kind(*w, true);
}

void control_command(HWND child, int code) {
  ControlWindow* w = window_of(child);
  if (!w) return;
  Control& c = *w->control;
  if (code == EN_SETFOCUS || code == BN_SETFOCUS) {
    c.form().focus_changed(&c);
    // However the field got the focus (Tab, the window's activation, the program), its
    // text is selected, ready to be typed over. A mouse click places the caret afterwards.
    if (code == EN_SETFOCUS && c.kind() == Control::Kind::edit) {
      static_cast<Edit&>(c).select_all();
      SendMessageW(child, EM_SETSEL, 0, -1);
    }
    return;
  }
  switch (c.kind()) {
    case Control::Kind::edit:
      if (code == EN_CHANGE) static_cast<Edit&>(c).text_typed(narrow(window_text(child)));
      break;
    case Control::Kind::button:
      if (code == BN_CLICKED) static_cast<Button&>(c).click();
      break;
    case Control::Kind::radio_group:
      if (code == BN_CLICKED) choose(*w, child);
      break;
    default:
      break;
  }
}

HBRUSH control_colors(HWND child, HDC dc, bool edit) {
  const ControlWindow* w = window_of(child);
  if (!w) return nullptr;
  const Control& c = *w->control;
  SetTextColor(dc, native_color(c.font().color));
  if (edit) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
  }
  if (c.kind() == Control::Kind::static_text) {
    // Asked as the static text paints: what lies beneath it goes into its picture now, and
    // its text is written over that.
    paint_form_background(c.form(), dc, w->place, origin_of(*w));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  SetBkColor(dc, native_color(c.form().color));
  return brush(c.form().color);
}

void paint_form_background(const Form& form, HDC dc, const RECT& area, POINT origin) {
  const int saved = SaveDC(dc);
  RECT here = area;
  OffsetRect(&here, -origin.x, -origin.y);
  IntersectClipRect(dc, here.left, here.top, here.right, here.bottom);
  FillRect(dc, &here, brush(form.color));
  for (const Control* c : form.controls()) {
    const ControlWindow* w = peer_of(*c);
    const backend::KindPeer* kind = c->kind_peer();
    if (!kind || !kind->draw_background || !c->visible() || !w) continue;
    RECT box = w->place;
    OffsetRect(&box, -origin.x, -origin.y);
    // The form's own background leaves out its child windows: a picture rarely shows there.
    if (!RectVisible(dc, &box)) continue;
    kind->draw_background(*w, dc, box);
  }
  RestoreDC(dc, saved);
}

void draw_control(const DRAWITEMSTRUCT& item) {
  const ControlWindow* w = window_of(item.hwndItem);
  if (!w) return;
  if (w->control->kind() == Control::Kind::label) {
    draw_label(*w, item);
  } else if (w->control->kind() == Control::Kind::picture) {
    draw_picture(*w, item);
  }
}

LRESULT shown_text_extent(HWND child) {
  const Control* c = control_of(child);
  if (!c || c->text().empty()) return 0;
  UINT format = 0;
  if (c->kind() == Control::Kind::label) {
    format = label_format(static_cast<const Label&>(*c));
  } else if (c->kind() == Control::Kind::button) {
    format = DT_SINGLELINE;  // '&' marks the accelerator and takes no room
  } else {
    return 0;
  }
  RECT box{};
  GetClientRect(child, &box);
  box.bottom = box.top;  // DT_CALCRECT finds the height
  if (!(format & DT_WORDBREAK)) box.right = box.left;
  HDC dc = GetDC(child);
  HGDIOBJ previous = SelectObject(dc, font_handle(c->font(), dpi_of(*c)));
  const std::wstring text = cp1252::to_wide(c->text());
  DrawTextW(dc, text.c_str(), -1, &box, format | DT_CALCRECT);
  SelectObject(dc, previous);
  ReleaseDC(child, dc);
  return MAKELRESULT(box.right - box.left, box.bottom - box.top);
}

HWND control_window(const Control& control) {
  const ControlWindow* w = peer_of(control);
  return w ? w->hwnd : nullptr;
}

HWND focus_window(const Control& control) {
  const ControlWindow* w = peer_of(control);
  if (!w || !control.visible() || !control.enabled()) return nullptr;
  switch (control.kind()) {
    case Control::Kind::edit:
    case Control::Kind::button:
    case Control::Kind::grid:
      return w->hwnd;
    case Control::Kind::radio_group: {
      if (w->items.empty()) return nullptr;
      const int index = static_cast<const RadioGroup&>(control).item_index();
      return index >= 0 && index < static_cast<int>(w->items.size()) ? w->items[index]
                                                                     : w->items.front();
    }
    default:
      return nullptr;
  }
}

std::vector<HWND> tab_stops(const Form& form) {
  std::vector<HWND> stops;
  for (const Control* c : form.tab_stops()) {
    if (HWND h = focus_window(*c)) stops.push_back(h);
  }
  return stops;
}

ControlWindow* window_of(HWND hwnd) {
  return reinterpret_cast<ControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

Control* control_of(HWND hwnd) {
  const ControlWindow* w = hwnd ? window_of(hwnd) : nullptr;
  return w ? w->control : nullptr;
}

}  // namespace ui::win32

namespace ui::backend {

void control_changed(Control& control) {
  auto* w = win32::peer_of(control);
  if (w && w->hwnd) {
    win32::update(*w);
  } else if (!w) {
    // A control made after its form's window: it gets its own window now.
    if (HWND parent = win32::form_window(control.form())) {
      win32::create_control_window(control, parent);
    }
  }
}

void control_repaint(Control& control) {
  const auto* w = win32::peer_of(control);
  if (w && w->hwnd) RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void control_destroyed(Control& control) {
  auto* w = win32::peer_of(control);
  if (!w) return;
  for (HWND item : w->items) win32::destroy_child(item);
  if (w->hwnd) win32::destroy_child(w->hwnd);
  delete w;
  control.peer = nullptr;
}

void focus_moved(Form& form) {
  for (Control* c : form.controls()) {
    auto* w = win32::peer_of(*c);
    if (c->kind() == Control::Kind::button && w && w->hwnd) win32::update_kind(*w, false);
  }
}

void focus(Control& control) {
  // Focusing a child activates its form; a form that is not on the screen takes the
  // focus from the model when it is shown.
  HWND form = win32::form_window(control.form());
  if (!form || !IsWindowVisible(form)) return;
  HWND h = win32::focus_window(control);
  if (!h) return;
  SetFocus(h);
  // A field that had the focus already gets no notice of it, yet the program's set_focus
  // selects its text as well.
  if (control.kind() == Control::Kind::edit) SendMessageW(h, EM_SETSEL, 0, -1);
}

}  // namespace ui::backend
