// Windows without a screen: the model of form.h is all there is. Modal loops hand the
// user's part to the robot and let virtual time pass for the timers.
#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "platform/process_virtual.h"
#include "ui/backend.h"
#include "ui/headless/headless.h"
#include "ui/headless/internal.h"
#include "ui/headless/robot.h"

namespace ui {

namespace {

struct TimerState {
  std::uint32_t due = 0;
};

struct State {
  std::vector<Form*> showing;
  Rect work_area{0, 0, 1280, 984};
  std::map<const Control*, std::vector<headless::Drawing>> paintings;
};

State& state() {
  static State s;
  return s;
}

constexpr std::uint32_t kLongestWait = 10 * 60 * 1000;

std::uint32_t now() { return platform::virtual_process::ticks(); }

TimerState* timer_state(Timer& t) { return static_cast<TimerState*>(t.peer); }

// A timer starts counting when it is enabled on a showing window.
void arm(Timer& t) {
  if (!t.enabled() || !t.form().showing()) {
    delete timer_state(t);
    t.peer = nullptr;
    return;
  }
  if (!t.peer) t.peer = new TimerState{now() + t.interval()};
}

void arm_all(Form& form) {
  for (Timer* t : form.timers()) arm(*t);
}

std::vector<Timer*> armed_timers() {
  std::vector<Timer*> all;
  for (Form* f : state().showing) {
    for (Timer* t : f->timers()) {
      if (t->peer) all.push_back(t);
    }
  }
  return all;
}

// The first tab stop gets the focus when a window appears, unless a handler chose one.
// A window that fills itself on activation may have none before: it gets it afterwards.
void focus_first(Form& form) {
  if (form.focused_control()) return;
  const std::vector<Control*> stops = form.tab_stops();
  if (!stops.empty()) stops.front()->set_focus();
}

// Records what is drawn instead of drawing it.
class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(std::vector<headless::Drawing>& out) : out_(out) {}
  void fill_rect(const Rect& r) override {
    out_.push_back({headless::Drawing::Kind::fill, r, {}, brush, font});
  }
  void text_out(int x, int y, std::string_view text) override {
    out_.push_back({headless::Drawing::Kind::text, {x, y, 0, 0}, std::string(text), brush, font});
  }

 private:
  std::vector<headless::Drawing>& out_;
};

void paint(Control& control) {
  auto* grid = dynamic_cast<StringGrid*>(&control);
  if (!grid || !grid->visible() || !control.form().showing()) return;
  std::vector<headless::Drawing> drawn;
  RecordingCanvas canvas(drawn);
  grid->paint(canvas, grid->focused());
  state().paintings[grid] = std::move(drawn);
}

void run_loop(Form& form) {
  State& s = state();
  s.showing.push_back(&form);
  arm_all(form);
  focus_first(form);
  if (form.on_activate) form.on_activate();
  focus_first(form);
  if (form.modal_result() == ModalResult::none) {
    for (Control* c : form.controls()) paint(*c);
  }
  bool first = true;
  std::uint32_t waited = 0;
  while (form.modal_result() == ModalResult::none) {
    // The user acts once per showing; what is left to happen is up to the timers.
    if (first) {
      first = false;
      robot::detail::act_on(form);
      continue;
    }
    std::vector<Timer*> timers = armed_timers();
    if (timers.empty()) {
      s.showing.pop_back();
      throw robot::Failure("nothing for the user to do in " + form.name() + " \"" +
                           form.caption() + "\"");
    }
    std::uint32_t next = std::numeric_limits<std::uint32_t>::max();
    for (Timer* t : timers) next = std::min(next, timer_state(*t)->due - now());
    // Timers that tick on and on without closing the window would wait forever.
    waited += next;
    if (waited > kLongestWait) {
      s.showing.pop_back();
      throw robot::Failure(form.name() + " \"" + form.caption() + "\" stays open");
    }
    headless::let_time_pass(next);
  }
  for (Timer* t : form.timers()) {
    delete timer_state(*t);
    t->peer = nullptr;
  }
  s.showing.erase(std::find(s.showing.begin(), s.showing.end(), &form));
  // The window below becomes the active one again and its focused control gets the focus
  // back, which selects an edit's text.
  if (!s.showing.empty()) {
    if (auto* edit = dynamic_cast<Edit*>(s.showing.back()->focused_control())) edit->select_all();
  }
}

}  // namespace

namespace backend {

void form_changed(Form&) {}
void form_destroyed(Form& form) {
  auto& showing = state().showing;
  showing.erase(std::remove(showing.begin(), showing.end(), &form), showing.end());
}
void control_changed(Control&) {}
void control_destroyed(Control& control) { state().paintings.erase(&control); }
void control_repaint(Control& control) { paint(control); }
void focus(Control&) {}
void focus_moved(Form&) {}
void timer_changed(Timer& timer) {
  delete timer_state(timer);
  timer.peer = nullptr;
  arm(timer);
}
void timer_destroyed(Timer& timer) {
  delete timer_state(timer);
  timer.peer = nullptr;
}
void run_modal(Form& form) { run_loop(form); }
void run_main(Form& form) { run_loop(form); }
Rect work_area() { return state().work_area; }
// A headless control is its model alone: no kind adds anything to it.
const KindPeer* edit_peer() { return nullptr; }
const KindPeer* picture_peer() { return nullptr; }
const KindPeer* grid_peer() { return nullptr; }
TextSize text_size(const Form&, const Font& font, std::string_view text) {
  return estimated_text_size(font, text);
}

}  // namespace backend

namespace headless {

void set_work_area(Rect area) { state().work_area = area; }
const std::vector<Form*>& showing() { return state().showing; }

const std::vector<Drawing>& painted(const StringGrid& grid) {
  static const std::vector<Drawing> kNothing;
  const auto found = state().paintings.find(&grid);
  return found == state().paintings.end() ? kNothing : found->second;
}

void let_time_pass(std::uint32_t ms) {
  const std::uint32_t end = now() + ms;
  for (;;) {
    // The earliest timer due before the end runs first, at its own time.
    Timer* next = nullptr;
    for (Timer* t : armed_timers()) {
      const std::uint32_t in = timer_state(*t)->due - now();
      if (in <= end - now() && (!next || in < timer_state(*next)->due - now())) next = t;
    }
    if (!next) break;
    platform::virtual_process::set_ticks(timer_state(*next)->due);
    timer_state(*next)->due = now() + next->interval();
    if (next->on_timer) next->on_timer();
  }
  platform::virtual_process::set_ticks(end);
}

namespace internal {

void run_due_timers() { let_time_pass(0); }

void reset_forms() { state() = State{}; }

}  // namespace internal

}  // namespace headless

}  // namespace ui
