#include "ui/form.h"

#include <algorithm>

#include "common/cp1252.h"
#include "ui/backend.h"

namespace ui {

Control::Control(Form& form, std::string name, Kind kind, Rect bounds)
    : form_(form), name_(std::move(name)), kind_(kind), bounds_(bounds), font_(form.font) {
  form_.controls_.push_back(this);
}

Control::~Control() {
  backend::control_destroyed(*this);
  auto& list = form_.controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (form_.focused_ == this) form_.focused_ = nullptr;
}

void Control::changed() { backend::control_changed(*this); }

void Control::set_bounds(Rect r) {
  bounds_ = r;
  changed();
}
void Control::set_text(std::string_view text) {
  text_ = text;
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
  changed();
}
bool Control::focused() const { return form_.focused_ == this; }
void Control::set_focus() {
  form_.focused_ = this;
  backend::focus(*this);
}

Label::Label(Form& form, std::string name, Rect bounds, std::string_view text)
    : Control(form, std::move(name), Kind::label, bounds) {
  set_text(text);
}

StaticText::StaticText(Form& form, std::string name, Rect bounds)
    : Control(form, std::move(name), Kind::static_text, bounds) {}

Edit::Edit(Form& form, std::string name, Rect bounds, std::string_view text)
    : Control(form, std::move(name), Kind::edit, bounds) {
  set_text(text);
}

void Edit::type_text(std::string_view typed) {
  std::string now = text() + std::string(typed);
  if (upper_case) {
    for (char& c : now) c = cp1252::upper(c);
  }
  if (max_length > 0 && now.size() > static_cast<std::size_t>(max_length)) now.resize(max_length);
  set_text(now);
  if (on_change) on_change();
}

void Edit::text_typed(std::string_view now) {
  if (now == text()) return;
  set_text(now);
  if (on_change) on_change();
}

namespace {
ModalResult result_of(Button::Kind kind) {
  switch (kind) {
    case Button::Kind::ok: return ModalResult::ok;
    case Button::Kind::cancel: return ModalResult::cancel;
    case Button::Kind::yes: return ModalResult::yes;
    case Button::Kind::no: return ModalResult::no;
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

void Button::click() {
  if (!enabled() || !visible()) return;
  Form& f = form();
  if (on_click) on_click();
  if (modal_result != ModalResult::none) {
    f.set_modal_result(modal_result);
  } else if (kind_ == Kind::close) {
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

void RadioGroup::select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || !enabled()) return;
  index_ = index;
  changed();
  if (on_click) on_click();
}

ProgressBar::ProgressBar(Form& form, std::string name, Rect bounds)
    : Control(form, std::move(name), Kind::progress_bar, bounds) {}

void ProgressBar::set_position(int p) {
  position_ = std::clamp(p, 0, 100);
  changed();
}

Picture::Picture(Form& form, std::string name, Rect bounds, std::string resource)
    : Control(form, std::move(name), Kind::picture, bounds), resource_(std::move(resource)) {}

Timer::Timer(Form& form, std::uint32_t interval_ms, bool enabled)
    : form_(form), interval_(interval_ms), enabled_(enabled) {
  form_.timers_.push_back(this);
}

Timer::~Timer() {
  backend::timer_destroyed(*this);
  auto& list = form_.timers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::set_enabled(bool e) {
  enabled_ = e;
  backend::timer_changed(*this);
}

Form::Form(std::string name, std::string_view caption, int client_width, int client_height)
    : name_(std::move(name)), caption_(caption), width_(client_width), height_(client_height) {}

Form::~Form() { backend::form_destroyed(*this); }

void Form::set_caption(std::string_view c) {
  caption_ = c;
  backend::form_changed(*this);
}

void Form::set_client_size(int width, int height) {
  width_ = width;
  height_ = height;
  backend::form_changed(*this);
}

ModalResult Form::show_modal() {
  modal_result_ = ModalResult::none;
  showing_ = true;
  backend::run_modal(*this);
  showing_ = false;
  if (on_close) on_close();
  return modal_result_;
}

void Form::close() {
  if (modal_result_ == ModalResult::none) modal_result_ = ModalResult::cancel;
}

void Form::set_modal_result(ModalResult r) { modal_result_ = r; }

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
    auto* b = dynamic_cast<Button*>(c);
    if (b && b->*property && b->enabled() && b->visible()) return b;
  }
  return nullptr;
}
}  // namespace

Button* Form::default_button() const { return first_button(controls_, &Button::is_default); }
Button* Form::cancel_button() const { return first_button(controls_, &Button::is_cancel); }

void Form::key_down(int key) {
  if (key_preview && on_key_down) on_key_down(key);
  if (!showing_ || modal_result_ != ModalResult::none) return;
  if (key == keys::kReturn) {
    auto* focused_button = dynamic_cast<Button*>(focused_);
    Button* b = focused_button && focused_button->enabled() ? focused_button : default_button();
    if (b) b->click();
  } else if (key == keys::kEscape) {
    if (Button* b = cancel_button()) b->click();
  }
}

void Form::key_up(int key) {
  if (key_preview && on_key_up) on_key_up(key);
}

void run_main_form(Form& main) {
  main.modal_result_ = ModalResult::none;
  main.showing_ = true;
  backend::run_main(main);
  main.showing_ = false;
  if (main.on_close) main.on_close();
}

Rect work_area() { return backend::work_area(); }

}  // namespace ui

