// The test robot of the headless toolkit: it acts as the user. A test says beforehand
// what the user does when a window appears (robot::when); when the program shows that
// window modally, the robot runs the action inside the modal loop. A window with nothing
// to do for the robot and no timer that could close it is a failure of the test.
//
// Time is the tick count of the virtual process (platform/process_virtual.h).
// While a modal window waits, time jumps to the next due timer of a showing window.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"

namespace ui::robot {

// The robot found the program in a state where the user could not act as asked.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Action = std::function<void(Form&)>;

// Forgets every planned action and the log of shown windows.
void reset();

// The next time a window named `form_name` is shown, run `act` (once). The user acts
// once per showing: an action that leaves the window open leaves it to the timers. Plans
// are taken in the order they were made.
void when(std::string form_name, Action act);
// Every time a window named `form_name` is shown, run `act`.
void always(std::string form_name, Action act);
// Every window that no plan names: run `act` (an empty action takes this away).
void otherwise(Action act);
// Actions planned and not used yet.
std::size_t pending_actions();

// A record of every window the program showed, in order.
struct Shown {
  std::string name;
  std::string caption;
};
const std::vector<Shown>& shown();

// The user's hands. Each fails when the control is missing, hidden or disabled.
Control& find(Form& form, std::string_view name);
void click(Form& form, std::string_view name);
// Typing goes to the field's selection; a field without the focus is entered first.
void type(Form& form, std::string_view edit, std::string_view text);
// Empties the field, then types.
void replace_text(Form& form, std::string_view edit, std::string_view text);
void select(Form& form, std::string_view radio_group, int index);
void press(Form& form, int key);  // key down, then key up
// Tab (Shift+Tab when `backwards`): the focus moves on to the next control.
void tab(Form& form, bool backwards = false);
// The close box, Alt+F4 or the system menu's Close: the window's own rule decides. True
// when the window closed.
bool close_window(Form& form);
// A grid's cells: a click makes a cell current (and focuses the grid), a double click
// clicks and then acts; the wheel turns one notch.
void click_cell(Form& form, std::string_view grid, int col, int row);
void double_click(Form& form, std::string_view grid, int col, int row);
void wheel(Form& form, std::string_view grid, bool down);
const std::string& text(Form& form, std::string_view name);

// Lets virtual time pass, running timers that fall due.
void wait(std::uint32_t ms);

}  // namespace ui::robot
