// Test access to the headless toolkit: what the program showed, the screen's work area,
// virtual time, a hook that runs each time the program processes its pending messages,
// and what the grids drew. A grid paints when its window appears (after on_activate) and
// whenever it is repainted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/string_grid.h"

namespace ui::headless {

struct MessageBoxShown {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::none;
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

// One thing a grid drew, with the canvas's brush and font at that moment.
struct Drawing {
  enum class Kind { fill, text };
  Kind kind;
  Rect rect;  // a text has only its left and top
  std::string text;
  Color brush;
  Font font;
};
// What the grid's last painting drew, in order; empty before its first one.
const std::vector<Drawing>& painted(const StringGrid& grid);

}  // namespace ui::headless
