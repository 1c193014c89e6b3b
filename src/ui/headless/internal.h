// Between the parts of the headless toolkit.
#pragma once

#include "ui/form.h"

namespace ui::headless::internal {

// Runs every timer of a showing window whose time has come.
void run_due_timers();
void reset_forms();

}  // namespace ui::headless::internal

namespace ui::robot::detail {
// Records the window and runs the robot's action for it, if it has one.
void act_on(Form& form);
}  // namespace ui::robot::detail
