// Test access to the headless toolkit: what the program showed, the screen's work area,
// virtual time, and a hook that runs each time the program processes its pending
// messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/form.h"

namespace ui::headless {

struct MessageBoxShown {
  std::string caption;
  std::string text;
};

// Forgets what was shown, removes the hook, restores the default work area (1280 × 984).
void reset();
const std::vector<MessageBoxShown>& message_boxes();
int message_passes();
void on_process_messages(std::function<void()> hook);

void set_work_area(Rect area);
// Windows being shown modally (or as the main window), innermost last.
const std::vector<Form*>& showing();
// Moves the virtual tick count on by `ms`, running the timers that fall due on the way.
void let_time_pass(std::uint32_t ms);

}  // namespace ui::headless
