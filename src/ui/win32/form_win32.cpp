// Forms as top-level windows of the class "WxForm": made when first shown, hidden when
// they close, destroyed with their Form. Also the modal loops, the timers and the keys a
// form answers itself (Enter, Escape, Tab, arrows in radio groups, button accelerators).
#include <algorithm>
#include <cwchar>
#include <optional>

#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/backend.h"
#include "ui/win32/win32_ui.h"
#include "ui/win32/window_names.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"WxForm";

struct FormWindow {
  Form* form;
  HWND hwnd = nullptr;
  int dpi = 0;    // of the monitor the window is on
  int scale = 0;  // the DPI at which its layout is drawn: dpi, or less to fit the screen
};

struct TimerPeer {
  UINT_PTR id;
};

// The forms whose loops run, innermost last; a modal form belongs to the one below it.
std::vector<FormWindow*> running;
UINT_PTR next_timer_id = 1;

FormWindow* peer_of(const Form& form) { return static_cast<FormWindow*>(form.peer); }

FormWindow* form_of(HWND top) {
  wchar_t name[16];
  if (!GetClassNameW(top, name, 16) || wcscmp(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(top, GWLP_USERDATA));
}

// The form a window belongs to: the form's own window or one of its controls.
FormWindow* form_owning(HWND hwnd) {
  HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  return top ? form_of(top) : nullptr;
}

void start_timer(Timer& timer, HWND hwnd) {
  if (!timer.peer) timer.peer = new TimerPeer{next_timer_id++};
  const UINT_PTR id = static_cast<TimerPeer*>(timer.peer)->id;
  // A timer of interval 0 needs no system timer: the form's loop ticks it (idle_ticks).
  if (timer.enabled() && timer.interval() > 0) {
    SetTimer(hwnd, id, timer.interval(), nullptr);
  } else {
    KillTimer(hwnd, id);
  }
}

void timer_ticked(const Form& form, UINT_PTR id) {
  for (Timer* t : form.timers()) {
    const auto* peer = static_cast<TimerPeer*>(t->peer);
    if (!peer || peer->id != id) continue;
    // A tick may still be on its way when the timer was switched off.
    if (t->enabled() && t->on_timer) t->on_timer();
    return;
  }
}

// Ticks the form's timers of interval 0 that are on, once its queue holds no message; true
// when one ticked. SetTimer would wait its shortest interval, about 10 ms, where such a
// timer's work is to start as soon as the window shows. Before that the thread waits for
// input once, if only for no time: a program that started this one and waits until it
// takes input (WaitForInputIdle) goes on then, and not only when the work is done.
bool idle_ticks(Form& form) {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return false;
  std::vector<Timer*> due;
  for (Timer* t : form.timers()) {
    if (t->enabled() && t->interval() == 0) due.push_back(t);
  }
  if (due.empty()) return false;
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  for (Timer* t : due) {
    if (t->enabled() && t->on_timer) t->on_timer();
  }
  return true;
}

// Gives the focus back to the control that had it, or to the first one Tab reaches.
bool restore_focus(const Form& form) {
  HWND target = form.focused_control() ? focus_window(*form.focused_control()) : nullptr;
  if (!target) {
    const std::vector<HWND> stops = tab_stops(form);
    if (!stops.empty()) target = stops.front();
  }
  if (!target) return false;
  SetFocus(target);
  return true;
}

// The window's outer size with its layout at `scale` and its frame as it is at `dpi`.
SIZE frame_size(const FormWindow& w, int scale, int dpi) {
  const Form& form = *w.form;
  if (form.window_width > 0 && form.window_height > 0) {
    return {scaled(form.window_width, scale), scaled(form.window_height, scale)};
  }
  RECT r{0, 0, scaled(form.client_width(), scale), scaled(form.client_height(), scale)};
  add_frame(r, w.hwnd, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// Below this the texts could no longer be read; a smaller screen cuts the layout instead.
constexpr int kSmallestScale = 48;

// The scale at which the form's layout fits the monitor it is on: the monitor's DPI, or
// less where a window would be larger than the work area, or where the controls of a
// maximised one would reach beyond its client area. The texts shrink with the layout, so
// they still fit their controls.
int fitting_scale(const FormWindow& w) {
  const bool maximised = IsZoomed(w.hwnd) != FALSE;
  int right = 0, bottom = 0;
  for (const Control* c : w.form->controls()) {
    right = std::max(right, c->bounds().left + c->bounds().width);
    bottom = std::max(bottom, c->bounds().top + c->bounds().height);
  }
  RECT client{};
  GetClientRect(w.hwnd, &client);
  const Rect area = native_work_area(w.hwnd);
  const auto fits = [&](int scale) {
    if (maximised) {
      return scaled(right, scale) <= client.right && scaled(bottom, scale) <= client.bottom;
    }
    const SIZE size = frame_size(w, scale, window_dpi(w.hwnd));
    return size.cx <= area.width && size.cy <= area.height;
  };
  int scale = w.dpi;
  while (scale > kSmallestScale && !fits(scale)) --scale;
  return scale;
}

// Lays the form out again where the scale that fits it has changed, and draws all of it
// anew: a group box paints only its frame and caption, so where its frame stood before,
// inside its new place, nothing else would paint over the old lines.
void fit_layout(FormWindow& w) {
  const int scale = fitting_scale(w);
  if (scale == w.scale) return;
  w.scale = scale;
  w.form->rescaled();
  RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Sizes the frame around the client area of the layout at the scale that fits, and puts
// the window inside the work area of its monitor: a centred form in its middle, never
// larger than the area. A maximised window keeps its place and only fits its layout.
void place(FormWindow& w) {
  const Form& form = *w.form;
  // One to be maximised is fitted once it is, to its client area.
  if (IsZoomed(w.hwnd) || form.state != Form::State::maximized) fit_layout(w);
  if (IsZoomed(w.hwnd)) return;
  const SIZE size = frame_size(w, w.scale, window_dpi(w.hwnd));
  const bool centred = form.position == Form::Position::screen_center;
  const Rect at = window_place(
      native_work_area(w.hwnd),
      {scaled(form.left, w.scale), scaled(form.top, w.scale), size.cx, size.cy}, centred);
  SetWindowPos(w.hwnd, nullptr, at.left, at.top, at.width, at.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window is now on a monitor of another scale (or its monitor's scale changed): its
// layout is drawn anew at that scale, where Windows suggests, with the size of the new
// layout, so that it is as sharp and as large to the eye as before.
void dpi_changed(FormWindow& w, int dpi, const RECT& suggested) {
  w.dpi = dpi;
  SetWindowPos(w.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  fit_layout(w);
  if (IsZoomed(w.hwnd)) return;
  const SIZE size = frame_size(w, w.scale, window_dpi(w.hwnd));
  SetWindowPos(w.hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<LRESULT> handle(FormWindow& w, UINT message, WPARAM wp, LPARAM lp) {
  Form& form = *w.form;
  static const UINT text_extent_message = RegisterWindowMessageW(kTextExtentMessage);
  if (message == text_extent_message) {
    const auto child = reinterpret_cast<HWND>(wp);
    return IsChild(w.hwnd, child) ? shown_text_extent(child) : 0;
  }
  switch (message) {
    case WM_COMMAND:
      if (lp) control_command(reinterpret_cast<HWND>(lp), HIWORD(wp));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      if (HBRUSH b = control_colors(reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp),
                                    message == WM_CTLCOLOREDIT)) {
        return reinterpret_cast<LRESULT>(b);
      }
      return std::nullopt;
    case WM_DRAWITEM:
      draw_control(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_ERASEBKGND: {
      // With the pictures: a themed button draws its corners from this.
      RECT client;
      GetClientRect(w.hwnd, &client);
      paint_form_background(form, reinterpret_cast<HDC>(wp), client, {0, 0});
      return 1;
    }
    case WM_TIMER:
      timer_ticked(form, wp);
      return 0;
    case WM_SYSCOMMAND:
      // Alt+F4 and the system menu ask for SC_CLOSE even where no close box is shown.
      if ((wp & 0xFFF0) == SC_CLOSE && !form.closable_by_user) return 0;
      return std::nullopt;
    case WM_CLOSE:
      // The close box and Alt+F4 close the form the way the program closes it, unless the
      // form refuses them; the window itself lives on until its Form goes.
      form.user_close();
      return 0;
    case WM_SETCURSOR:
      if (screen_cursor() != Cursor::hourglass) return std::nullopt;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && restore_focus(form)) return 0;
      return std::nullopt;
    case WM_GETDPISCALEDSIZE: {
      // Asked before a change of scale: the size the window will take at it, so that the
      // place Windows then suggests has that size.
      if (IsZoomed(w.hwnd)) return FALSE;
      const int dpi = static_cast<int>(wp);
      *reinterpret_cast<SIZE*>(lp) = frame_size(w, dpi, dpi);
      return TRUE;
    }
    case WM_DPICHANGED:
      dpi_changed(w, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    default:
      return std::nullopt;
  }
}

LRESULT CALLBACK form_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (auto* w = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    if (const std::optional<LRESULT> result = handle(*w, message, wp, lp)) return *result;
  }
  return DefWindowProcW(hwnd, message, wp, lp);
}

void register_class() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = form_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  // The program's icon when its resources have one; Windows' default otherwise.
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kFormClass;
  registered = RegisterClassExW(&wc) != 0;
}

DWORD window_style(const Form& form) {
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;
  if (form.border == Form::Border::single) {
    style |= WS_CAPTION | (form.title_bar_buttons && form.closable_by_user ? WS_SYSMENU : 0);
  }
  return style;
}

FormWindow& ensure_window(Form& form) {
  if (FormWindow* w = peer_of(form)) return *w;
  register_class();
  screen_dpi();  // the process says it draws at the screen's scale before its first window
  auto* w = new FormWindow{&form};
  form.peer = w;
  w->hwnd =
      CreateWindowExW(0, kFormClass, cp1252::to_wide(form.caption()).c_str(), window_style(form), 0,
                      0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), w);
  if (w->hwnd) {
    name_window(w->hwnd, form.name());
    w->dpi = w->scale = window_dpi(w->hwnd);
    // Labels sized by their text measured it at the system's scale until now.
    if (w->scale != screen_dpi()) form.rescaled();
  }
  return *w;
}

// Controls and timers made since the form was last shown join its window.
void complete(FormWindow& w) {
  for (Control* c : w.form->controls()) create_control_window(*c, w.hwnd);
  // Each new child lies below the ones made before it; pictures go to the very bottom
  // afterwards, so that texts laid over them stay readable.
  for (Control* c : w.form->controls()) {
    if (c->kind() == Control::Kind::picture && control_window(*c)) {
      SetWindowPos(control_window(*c), HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  for (Timer* t : w.form->timers()) {
    if (!t->peer) start_timer(*t, w.hwnd);
  }
}

void show(FormWindow& w, HWND owner) {
  Form& form = *w.form;
  complete(w);
  SetWindowLongPtrW(w.hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  place(w);
  ShowWindow(w.hwnd, form.state == Form::State::maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Maximised, the client area is known only now.
  if (IsZoomed(w.hwnd)) fit_layout(w);
  SetForegroundWindow(w.hwnd);
  restore_focus(form);
  UpdateWindow(w.hwnd);
  if (form.on_activate) form.on_activate();
  // A window that fills itself on activation (a radio group's items) may have had nothing
  // to focus before: the keyboard works in it at once all the same.
  if (form.modal_result() == ModalResult::none && !IsChild(w.hwnd, GetFocus())) {
    restore_focus(form);
  }
}

BOOL CALLBACK collect_enabled(HWND hwnd, LPARAM found) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
  }
  return TRUE;
}

// While a modal form shows, the program's other windows take no input.
std::vector<HWND> disable_others(HWND modal) {
  std::vector<HWND> others;
  EnumThreadWindows(GetCurrentThreadId(), collect_enabled, reinterpret_cast<LPARAM>(&others));
  others.erase(std::remove(others.begin(), others.end(), modal), others.end());
  for (HWND h : others) EnableWindow(h, FALSE);
  return others;
}

void run_loop(Form& form, bool modal) {
  MSG msg;
  while (form.modal_result() == ModalResult::none) {
    if (idle_ticks(form)) continue;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got > 0) {
      dispatch(msg);
      continue;
    }
    // A quit request ends every loop; an inner one hands it on to the loop below it.
    if (got == 0 && modal) PostQuitMessage(static_cast<int>(msg.wParam));
    form.set_modal_result(ModalResult::cancel);
  }
}

void run(Form& form, bool modal) {
  FormWindow& w = ensure_window(form);
  if (!w.hwnd) {
    form.set_modal_result(ModalResult::cancel);
    return;
  }
  HWND owner = modal && !running.empty() ? running.back()->hwnd : nullptr;
  const std::vector<HWND> disabled = modal ? disable_others(w.hwnd) : std::vector<HWND>{};
  running.push_back(&w);
  show(w, owner);
  run_loop(form, modal);
  running.erase(std::remove(running.begin(), running.end(), &w), running.end());
  // Enabled again before the form hides, so that Windows hands the activation back.
  for (HWND h : disabled) EnableWindow(h, TRUE);
  ShowWindow(w.hwnd, SW_HIDE);
}

// The key of a button's accelerator: the character after a single '&' ("&Ja": 'J').
int accelerator(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return static_cast<unsigned char>(cp1252::upper(caption[i + 1]));
    ++i;
  }
  return 0;
}

// Alt+letter clicks the button with that accelerator, and so does the plain letter while
// no edit takes the typing.
bool press_accelerator(const Form& form, const MSG& msg, int key) {
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter) return false;
  const Control* focused = control_of(GetFocus());
  const bool typing = focused && focused->kind() == Control::Kind::edit;
  if (msg.message != WM_SYSKEYDOWN && typing) return false;
  for (Control* c : form.controls()) {
    auto* b = as_button(c);
    if (b && b->enabled() && b->visible() && accelerator(b->text()) == key) {
      b->click();
      return true;
    }
  }
  return false;
}

void move_focus(const Form& form, bool backwards) {
  const std::vector<HWND> stops = tab_stops(form);
  if (stops.empty()) return;
  const int count = static_cast<int>(stops.size());
  const auto at = std::find(stops.begin(), stops.end(), GetFocus());
  int next = backwards ? count - 1 : 0;
  if (at != stops.end()) {
    const int here = static_cast<int>(at - stops.begin());
    next = (here + (backwards ? count - 1 : 1)) % count;
  }
  SetFocus(stops[next]);
  // As the user expects of a field entered with Tab: its text is selected, ready to be
  // typed over.
  const Control* entered = control_of(stops[next]);
  if (entered && entered->kind() == Control::Kind::edit) {
    SendMessageW(stops[next], EM_SETSEL, 0, -1);
  }
}

// What the form does with a key pressed in it; true when the key goes no further.
bool form_answers(Form& form, const MSG& msg, int key) {
  switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
      // Form::key_down has answered them; an edit would only beep.
      return true;
    case VK_TAB:
      if (msg.message == WM_SYSKEYDOWN) return false;
      move_focus(form, GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
      // Form::key_down has moved within a radio group; its buttons would move again.
      const Control* focused = control_of(GetFocus());
      return focused && focused->kind() == Control::Kind::radio_group;
    }
    default:
      return press_accelerator(form, msg, key);
  }
}

bool handle_key(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!down && !up) return false;
  FormWindow* w = form_owning(msg.hwnd);
  if (!w) return false;
  // A form behind a modal one takes no keys, not even those posted to it.
  if (!IsWindowEnabled(w->hwnd)) return true;
  Form& form = *w->form;
  const int key = static_cast<int>(msg.wParam);
  if (up) {
    form.key_up(key);
    return false;
  }
  form.key_down(key);
  return form_answers(form, msg, key);
}

}  // namespace

HWND form_window(const Form& form) {
  const FormWindow* w = peer_of(form);
  return w ? w->hwnd : nullptr;
}

int form_dpi(const Form& form) {
  const FormWindow* w = peer_of(form);
  return w && w->scale > 0 ? w->scale : screen_dpi();
}

void dispatch(MSG& msg) {
  if (handle_key(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace ui::win32

namespace ui::backend {

void form_changed(Form& form) {
  HWND hwnd = win32::form_window(form);
  if (!hwnd) return;
  const std::wstring caption = cp1252::to_wide(form.caption());
  if (win32::window_text(hwnd) != caption) SetWindowTextW(hwnd, caption.c_str());
  win32::place(*win32::peer_of(form));
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void form_destroyed(Form& form) {
  auto* w = win32::peer_of(form);
  if (!w) return;
  for (Timer* t : form.timers()) timer_destroyed(*t);
  for (Control* c : form.controls()) control_destroyed(*c);
  win32::running.erase(std::remove(win32::running.begin(), win32::running.end(), w),
                       win32::running.end());
  if (w->hwnd) {
    // The window forgets its form first: the messages of its destruction find none.
    SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
    win32::unname_window(w->hwnd);
    DestroyWindow(w->hwnd);
  }
  delete w;
  form.peer = nullptr;
}

void timer_changed(Timer& timer) {
  if (HWND hwnd = win32::form_window(timer.form())) win32::start_timer(timer, hwnd);
}

void timer_destroyed(Timer& timer) {
  auto* peer = static_cast<win32::TimerPeer*>(timer.peer);
  if (!peer) return;
  if (HWND hwnd = win32::form_window(timer.form())) KillTimer(hwnd, peer->id);
  delete peer;
  timer.peer = nullptr;
}

void run_modal(Form& form) { win32::run(form, true); }

void run_main(Form& form) { win32::run(form, false); }

Rect work_area() {
  // In designed pixels, rounded down: what the program sizes to this fits the real area.
  const Rect real = win32::native_work_area();
  const int dpi = win32::screen_dpi();
  return {real.left * 96 / dpi, real.top * 96 / dpi, real.width * 96 / dpi, real.height * 96 / dpi};
}

TextSize text_size(const Form& form, const Font& font, std::string_view text) {
  const int dpi = win32::form_dpi(form);
  const SIZE real = win32::text_extent(font, text, dpi);
  // Rounded up: the designed size scaled back to the screen covers the text.
  return {(real.cx * 96 + dpi - 1) / dpi, (real.cy * 96 + dpi - 1) / dpi};
}

}  // namespace ui::backend
