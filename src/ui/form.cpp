#include "ui/form.h"

#include <algorithm>

#include "text/cp1252.h"
#include "ui/backend.h"

namespace ui {

// The font is copied from the form now, so a later change of the form's font does not reach this
// control. The place in the form's list, which is the order of creation, later decides which
// button answers Enter or Escape and the default order of Tab.
Control::Control(Form& form, std::string name, Kind kind, Rect bounds)
    : form_(form), name_(std::move(name)), kind_(kind), bounds_(bounds), designed_(bounds), font_(form.font) {
  form_.controls_.push_back(this);
}

// The backend is told first, while the control still stands in its form's lists; the derived part
// is already gone by then. After that the list of controls, the focus and the tab order must all
// drop the pointer, or the form would follow it later.
Control::~Control() {
  backend::control_destroyed(*this);
  auto& list = form_.controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (form_.focused_ == this) form_.focused_ = nullptr;
  std::erase(form_.tab_order_, this);
}

void Control::changed() { backend::control_changed(*this); }

void Control::set_bounds(Rect r) {
  bounds_ = r;
  designed_ = r;
  // An automatically sized label may replace the bounds just stored, so the backend is told only
  // after this.
  refit();
  changed();
}
void Control::set_text(std::string_view text) {
  // Compared before the text is replaced: a new text puts the caret at 0, which is valid for any
  // length, while setting the same text again leaves the selection alone.
  if (kind_ == Kind::edit && text != text_) static_cast<Edit*>(this)->select(0, 0);
  text_ = text;
  refit();
  changed();
}
void Control::set_visible(bool v) {
  visible_ = v;
  changed();
}
void Control::set_enabled(bool e) {
  enabled_ = e;
  changed();
}
void Control::set_font(const Font& f) {
  font_ = f;
  refit();
  changed();
}
bool Control::focused() const { return form_.focused_ == this; }
// Records the focus in the form and selects an edit's text before the backend moves the real
// focus, so the backend finds both up to date.
void Control::set_focus() {
  form_.focus_changed(this);
  if (kind_ == Kind::edit) static_cast<Edit*>(this)->select_all();
  backend::focus(*this);
}
// Takes no key; false lets Form::key_down go on to its rules for Enter and Escape.
bool Control::navigate(int) { return false; }

Label::Label(Form& form, std::string name, Rect bounds, std::string_view text)
    : Control(form, std::move(name), Kind::label, bounds) {
  set_text(text);
}

void Label::set_auto_size(bool on) {
  auto_size_ = on;
  // Gives back the size the program designed; refit leaves it alone once automatic sizing is off.
  if (!on) set_bounds_quietly(designed_bounds());
  refit();
  changed();
}

void Label::refit() {
  if (!auto_size_) return;
  const TextSize size = text_size(form(), font(), text());
  const Rect& designed = designed_bounds();
  Rect r = designed;
  r.width = size.width;
  r.height = std::max(designed.height, size.height);
  if (align == Align::right) r.left = designed.left + designed.width - size.width;
  set_bounds_quietly(r);
}

TextSize text_size(const Form& form, const Font& font, std::string_view text) {
  return backend::text_size(form, font, text);
}

TextSize estimated_text_size(const Font& font, std::string_view text) {
  // Advances in elevenths of the character height, as an 11-pixel sans serif has them.
  int elevenths = 0;
  for (char c : text) {
    // A plain char may be signed, and the accented letters from 0xC0 up would then compare as
    // negative numbers.
    const auto u = static_cast<unsigned char>(c);
    if (font.fixed_pitch) {
      elevenths += 7;
    } else if (std::string_view("il.,:;'!|Ij").find(c) != std::string_view::npos) {
      elevenths += 3;
    } else if (std::string_view(" ftr()[]-/").find(c) != std::string_view::npos) {
      elevenths += 4;
    } else if (std::string_view("MWmw@%").find(c) != std::string_view::npos) {
      elevenths += 11;
    } else if ((u >= 'A' && u <= 'Z') || u >= 0xC0) {
      elevenths += 8;
    } else {
      elevenths += 6;
    }
  }
  // Both divisions round up. For "Will" at 15 pixels the advances are 11 + 3 + 3 + 3 = 20, so the
  // width is (300 + 10) / 11 = 28 and the height (90 + 4) / 5 = 18.
  return {(elevenths * font.pixels + 10) / 11, (font.pixels * 6 + 4) / 5};
}

StaticText::StaticText(Form& form, std::string name, Rect bounds)
    : Control(form, std::move(name), Kind::static_text, bounds) {}

Edit::Edit(Form& form, std::string name, Rect bounds, std::string_view text)
    : Control(form, std::move(name), Kind::edit, bounds) {
  set_text(text);
}

// Tries each character on a copy of the text and keeps the copy only if it obeys the limits. A
// refused character is skipped and the next one is still tried: with max_length 3 and the caret at
// the end of "AB", typing "CD" gives "ABC". on_change runs once for each accepted character.
void Edit::type_text(std::string_view typed) {
  for (char c : typed) {
    if (upper_case) c = cp1252::upper(c);
    std::string now = text();
    now.replace(sel_start_, sel_length_, 1, c);
    const bool too_long = max_length > 0 && now.size() > static_cast<std::size_t>(max_length);
    if (too_long || !fits(now)) continue;
    // Worked out before set_text, which moves the caret to 0 when the text differs.
    const int caret = sel_start_ + 1;
    set_text(now);
    select(caret, 0);
    if (on_change) on_change();
  }
}

// The start is limited first because the room for the length depends on it: in a text of 5
// characters, select(4, 9) selects one character from 4. The backend is not notified here.
void Edit::select(int start, int length) {
  const int size = static_cast<int>(text().size());
  sel_start_ = std::clamp(start, 0, size);
  sel_length_ = std::clamp(length, 0, size - sel_start_);
}

void Edit::select_all() { select(0, static_cast<int>(text().size())); }

// Steps past either end are passed on as they are, such as -1 from the first position; select
// brings them back into the text.
bool Edit::navigate(int key) {
  const int size = static_cast<int>(text().size());
  // An arrow at a selection goes to its end on that side.
  if (key == keys::kHome) {
    select(0, 0);
  } else if (key == keys::kEnd) {
    select(size, 0);
  } else if (key == keys::kLeft) {
    select(sel_length_ > 0 ? sel_start_ : sel_start_ - 1, 0);
  } else if (key == keys::kRight) {
    select(sel_length_ > 0 ? sel_start_ + sel_length_ : sel_start_ + 1, 0);
  } else {
    return false;
  }
  return true;
}

const backend::KindPeer* Edit::kind_peer() const { return backend::edit_peer(); }

bool Edit::fits(std::string_view text) const {
  // An edit 100 pixels wide leaves 100 - 2 * (2 + 2) = 92 for its text.
  return estimated_text_size(font(), text).width <= bounds().width - 2 * (kFrame + kMargin);
}

const Label* Edit::label() const {
  const Rect& me = bounds();
  const auto overlap = [](int a, int a_length, int b, int b_length) {
    return a < b + b_length && b < a + a_length;
  };
  const Label* left = nullptr;
  const Label* above = nullptr;
  int left_gap = 0, above_gap = 0;
  for (const Control* c : form().controls()) {
    if (c->kind() != Kind::label || !c->visible()) continue;
    const Rect& r = c->bounds();
    const int right_gap = me.left - (r.left + r.width);
    const int bottom_gap = me.top - (r.top + r.height);
    if (right_gap >= 0 && overlap(r.top, r.height, me.top, me.height) &&
        (!left || right_gap < left_gap)) {
      left = static_cast<const Label*>(c);
      left_gap = right_gap;
    }
    if (bottom_gap >= 0 && overlap(r.left, r.width, me.left, me.width) &&
        (!above || bottom_gap < above_gap)) {
      above = static_cast<const Label*>(c);
      above_gap = bottom_gap;
    }
  }
  return left ? left : above;
}

// Takes the text as the backend reports it, without the checks of type_text. A report of the text
// already held ends here, so it neither moves the caret nor runs on_change.
void Edit::text_typed(std::string_view now) {
  if (now == text()) return;
  set_text(now);
  select(static_cast<int>(now.size()), 0);
  if (on_change) on_change();
}

namespace {
ModalResult result_of(Button::Kind kind) {
  switch (kind) {
    case Button::Kind::ok: return ModalResult::ok;
    case Button::Kind::cancel: return ModalResult::cancel;
    case Button::Kind::yes: return ModalResult::yes;
    case Button::Kind::no: return ModalResult::no;
    // Custom, help and close buttons bring no result; Button::click closes the form itself for a
    // close button.
    default: return ModalResult::none;
  }
}
}  // namespace

Button::Button(Form& form, std::string name, Rect bounds, Kind kind, std::string_view caption)
    : Control(form, std::move(name), Control::Kind::button, bounds), kind_(kind) {
  set_text(caption);
  modal_result = result_of(kind);
  // As with the standard buttons of Windows dialogs: OK answers Enter; Cancel and No
  // answer Escape.
  is_default = kind == Kind::ok;
  is_cancel = kind == Kind::cancel || kind == Kind::no;
}

// The result is read after the handler has run, so a handler can set the button's modal_result to
// none to keep the window open. The button must survive its own handler, since its members are
// used afterwards.
void Button::click() {
  if (!enabled() || !visible()) return;
  Form& f = form();
  if (on_click) on_click();
  if (modal_result != ModalResult::none) {
    f.set_modal_result(modal_result);
  } else if (kind_ == Kind::close) {
    // Form::close keeps a result that the handler has already set on the form and otherwise
    // records cancel.
    f.close();
  }
}

RadioGroup::RadioGroup(Form& form, std::string name, Rect bounds, std::string_view caption)
    : Control(form, std::move(name), Kind::radio_group, bounds) {
  set_text(caption);
}

void RadioGroup::add_item(std::string_view item) {
  items_.emplace_back(item);
  changed();
}

// An index out of range or a disabled group changes nothing. The index is stored before on_click
// so the handler reads the new choice; choosing the same item again runs the handler again.
void RadioGroup::select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || !enabled()) return;
  index_ = index;
  changed();
  if (on_click) on_click();
}

bool RadioGroup::navigate(int key) {
  int step = 0;
  if (key == keys::kDown || key == keys::kRight) step = 1;
  if (key == keys::kUp || key == keys::kLeft) step = -1;
  if (step == 0 || items_.empty()) return false;
  const int count = static_cast<int>(items_.size());
  const int from = index_ < 0 ? 0 : index_;
  // Adding count keeps the sum from going negative: with 3 items, Up from item 0 gives (0 - 1 + 3)
  // % 3 = 2.
  select((from + step + count) % count);
  set_focus();
  return true;
}

ProgressBar::ProgressBar(Form& form, std::string name, Rect bounds)
    : Control(form, std::move(name), Kind::progress_bar, bounds) {}

void ProgressBar::set_position(int p) {
  position_ = std::clamp(p, 0, 100);
  changed();
}

Timer::Timer(Form& form, std::uint32_t interval_ms, bool enabled)
    : form_(form), interval_(interval_ms), enabled_(enabled) {
  form_.timers_.push_back(this);
}

// As with a control, the backend is told before the form forgets the timer.
Timer::~Timer() {
  backend::timer_destroyed(*this);
  auto& list = form_.timers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::set_enabled(bool e) {
  enabled_ = e;
  backend::timer_changed(*this);
}

namespace {
template <typename T>
Font changed(Font f, T Font::*field, T value) {
  f.*field = std::move(value);
  return f;
}
}  // namespace

Font Font::with_face(std::string_view face) const {
  return changed(*this, &Font::name, std::string(face));
}
Font Font::with_pixels(int p) const { return changed(*this, &Font::pixels, p); }
Font Font::with_bold(bool b) const { return changed(*this, &Font::bold, b); }
Font Font::with_color(Color c) const { return changed(*this, &Font::color, c); }
Font Font::with_fixed_pitch() const { return changed(*this, &Font::fixed_pitch, true); }

Form::Form(std::string name, std::string_view caption, int client_width, int client_height)
    : name_(std::move(name)), caption_(caption), width_(client_width), height_(client_height) {}

// Controls that are members of a derived window class are destroyed before this body runs and have
// already left the lists.
Form::~Form() { backend::form_destroyed(*this); }

void Form::set_caption(std::string_view c) {
  caption_ = c;
  backend::form_changed(*this);
}

void Form::rescaled() {
  for (Control* c : controls_) {
    c->refit();
    c->changed();
  }
}

void Form::set_client_size(int width, int height) {
  width_ = width;
  height_ = height;
  backend::form_changed(*this);
}

ModalResult Form::show_modal() {
  // A form can be shown again, and the result of its last showing would otherwise count as an
  // answer at once.
  modal_result_ = ModalResult::none;
  showing_ = true;
  backend::run_modal(*this);
  showing_ = false;
  if (on_close) on_close();
  // Read after on_close, so a result that the handler sets is the one returned.
  return modal_result_;
}

// Only records the answer; the window goes when the backend's modal loop sees it. An answer
// already given, such as ok, is kept.
void Form::close() {
  if (modal_result_ == ModalResult::none) modal_result_ = ModalResult::cancel;
}

bool Form::user_close() {
  if (!closable_by_user) return false;
  close();
  return true;
}

void Form::set_modal_result(ModalResult r) { modal_result_ = r; }

void Form::move_to_end(Control& c) {
  // The new place also counts for find and for choosing the default and cancel buttons, which take
  // the first match in this list.
  std::erase(controls_, &c);
  controls_.push_back(&c);
}

Control* Form::find(std::string_view name) const {
  for (Control* c : controls_) {
    if (c->name() == name) return c;
  }
  return nullptr;
}

namespace {
// The first usable button with the property, in the order the controls were made: this
// is how a disabled cancel button hands Escape on to the next one.
Button* first_button(const std::vector<Control*>& controls, bool Button::*property) {
  for (Control* c : controls) {
    auto* b = as_button(c);
    if (b && b->*property && b->enabled() && b->visible()) return b;
  }
  return nullptr;
}
}  // namespace

Button* Form::default_button() const { return first_button(controls_, &Button::is_default); }
Button* Form::cancel_button() const { return first_button(controls_, &Button::is_cancel); }

Button* Form::enter_button() const {
  auto* focused_button = as_button(focused_);
  if (focused_button && focused_button->enabled() && focused_button->visible()) {
    return focused_button;
  }
  return default_button();
}

// Does not call backend::focus, so a backend can report a focus change here without being asked to
// move the focus again.
void Form::focus_changed(Control* c) {
  focused_ = c;
  backend::focus_moved(*this);
}

void Form::set_tab_order(std::vector<Control*> order) { tab_order_ = std::move(order); }

namespace {
bool takes_focus(const Control& c) {
  if (!c.enabled() || !c.visible()) return false;
  switch (c.kind()) {
    case Control::Kind::edit:
    case Control::Kind::button:
    case Control::Kind::grid:
      return true;
    case Control::Kind::radio_group:
      return !static_cast<const RadioGroup&>(c).items().empty();
    default:
      return false;
  }
}
}  // namespace

std::vector<Control*> Form::tab_stops() const {
  std::vector<Control*> order = tab_order_;
  for (Control* c : controls_) {
    if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
  }
  // Filtered last and on a copy, so a disabled control is passed over now but finds its old place
  // again once enabled.
  std::erase_if(order, [](const Control* c) { return !takes_focus(*c); });
  return order;
}

void Form::focus_next(bool backwards) {
  const std::vector<Control*> stops = tab_stops();
  if (stops.empty()) return;
  const int count = static_cast<int>(stops.size());
  const auto at = std::find(stops.begin(), stops.end(), focused_);
  // Used when the focus is on no tab stop: start at the first one, or at the last going backwards.
  int next = backwards ? count - 1 : 0;
  if (at != stops.end()) {
    const int here = static_cast<int>(at - stops.begin());
    // Going back adds count - 1 instead of subtracting 1, which stays positive: with 4 stops, from
    // 0 it gives 3 % 4 = 3.
    next = (here + (backwards ? count - 1 : 1)) % count;
  }
  stops[next]->set_focus();
}

// The preview handler sees the key first, then the focused control, and only a key that neither
// settles reaches the rules for Enter and Escape.
void Form::key_down(int key) {
  if (key_preview && on_key_down) on_key_down(key);
  // Tested after the handler, which may have closed the window; the same key must not then press a
  // button as well.
  if (!showing_ || modal_result_ != ModalResult::none) return;
  if (focused_ && focused_->enabled() && focused_->visible() && focused_->navigate(key)) return;
  Button* b = nullptr;
  if (key == keys::kReturn) {
    b = enter_button();
  } else if (key == keys::kEscape) {
    // Escape is the keyboard's way to close a window; one the user may not close keeps it.
    b = closable_by_user ? cancel_button() : nullptr;
  } else {
    return;
  }
  // A key that no button answers is typed as its character.
  if (b) {
    b->click();
  } else {
    key_press(static_cast<char>(key));
  }
}

void Form::key_press(char key) {
  if (key_preview && on_key_press) on_key_press(key);
}

void Form::key_up(int key) {
  if (key_preview && on_key_up) on_key_up(key);
}

// Follows the steps of show_modal for the main window, but returns no result.
void run_main_form(Form& main) {
  main.modal_result_ = ModalResult::none;
  main.showing_ = true;
  backend::run_main(main);
  main.showing_ = false;
  if (main.on_close) main.on_close();
}

Rect work_area() { return backend::work_area(); }

Rect window_place(const Rect& area, Rect wanted, bool centred) {
  Rect r = wanted;
  // The size is limited before the position, since the furthest left and top depend on it. In an
  // area 1920 wide starting at 0, a window 400 wide wanted at 1800 goes to 1520; centred, it goes
  // to 760.
  r.width = std::clamp(wanted.width, 0, std::max(area.width, 0));
  r.height = std::clamp(wanted.height, 0, std::max(area.height, 0));
  if (centred) {
    r.left = area.left + (area.width - r.width) / 2;
    r.top = area.top + (area.height - r.height) / 2;
  }
  r.left = std::clamp(r.left, area.left, area.left + area.width - r.width);
  r.top = std::clamp(r.top, area.top, area.top + area.height - r.height);
  return r;
}

}  // namespace ui

