// Test access to the headless toolkit: what the program showed, and a hook that runs each
// time the program processes its pending messages (the place where time passes for it).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui::headless {

struct MessageBoxShown {
  std::string caption;
  std::string text;
};

// Forgets what was shown and removes the hook.
void reset();
const std::vector<MessageBoxShown>& message_boxes();
int message_passes();
void on_process_messages(std::function<void()> hook);

}  // namespace ui::headless
