// Between the parts of the headless toolkit.
#pragma once

#include "ui/form.h"

namespace ui::headless::internal {

// Runs every timer of a showing window whose time has come.
void run_due_timers();
void reset_forms();

}  // namespace ui::headless::internal

namespace ui::robot::detail {
// Runs the robot's action for the window; false when it has none.
bool act_on(Form& form, bool first_time);
}  // namespace ui::robot::detail
