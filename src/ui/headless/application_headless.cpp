// The toolkit without a screen: windows live in memory and a test acts as the user.
#include "ui/application.h"
#include "ui/headless/headless.h"
#include "ui/headless/internal.h"
#include "ui/headless/robot.h"

namespace ui {

namespace {
struct State {
  std::string title;
  Cursor cursor = Cursor::arrow;
  std::vector<headless::MessageBoxShown> boxes;
  int passes = 0;
  std::function<void()> hook;
};

State& state() {
  static State s;
  return s;
}
}  // namespace

void set_application_title(std::string_view title) { state().title = title; }
std::string application_title() { return state().title; }

void process_pending_messages() {
  State& s = state();
  ++s.passes;
  headless::internal::run_due_timers();
  if (s.hook) s.hook();
}

// Time is virtual here: every read of the tick count moves it on, so there is nothing to
// sleep through.
void wait_for_messages(std::uint32_t) {}

void set_screen_cursor(Cursor cursor) { state().cursor = cursor; }
Cursor screen_cursor() { return state().cursor; }

void message_box(std::string_view text) { message_box(text, state().title); }

void message_box(std::string_view text, std::string_view caption, MessageIcon icon) {
  state().boxes.push_back({std::string(caption), std::string(text), icon});
}

namespace headless {
void reset() {
  state() = State{};
  internal::reset_forms();
  robot::reset();
}
const std::vector<MessageBoxShown>& message_boxes() { return state().boxes; }
int message_passes() { return state().passes; }
void on_process_messages(std::function<void()> hook) { state().hook = std::move(hook); }
}  // namespace headless

}  // namespace ui
