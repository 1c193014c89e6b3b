/*
 * Acts as the user for windows shown by the modal loop. Tests queue plans, and act_on, called from
 * that loop, logs the window and runs the first plan matching its name, or else the fallback. The
 * running action drives the form through the input helpers, which look controls up by name and
 * throw Failure when one cannot be used. Plans, fallback and log are shared by the whole process,
 * so they carry over from test to test until reset clears them.
 */
#include "ui/headless/robot.h"

#include <deque>

#include "ui/headless/headless.h"

namespace ui::robot {

namespace {
struct Plan {
  std::string form;
  Action act;
  bool repeat;
};

std::deque<Plan>& plans() {
  static std::deque<Plan> p;
  return p;
}

Action& fallback() {
  static Action a;
  return a;
}

std::vector<Shown>& log() {
  static std::vector<Shown> l;
  return l;
}

Control& usable(Form& form, std::string_view name) {
  Control& c = find(form, name);
  if (!c.visible()) throw Failure(form.name() + "." + std::string(name) + " is hidden");
  if (!c.enabled()) throw Failure(form.name() + "." + std::string(name) + " is disabled");
  return c;
}

template <typename T>
T& as(Control& c) {
  auto* t = dynamic_cast<T*>(&c);
  if (!t) throw Failure(c.form().name() + "." + c.name() + " is not of the expected kind");
  return *t;
}
}  // namespace

void reset() {
  plans().clear();
  log().clear();
  fallback() = nullptr;
}

void when(std::string form_name, Action act) {
  plans().push_back({std::move(form_name), std::move(act), false});
}

void always(std::string form_name, Action act) {
  plans().push_back({std::move(form_name), std::move(act), true});
}

void otherwise(Action act) { fallback() = std::move(act); }

// Repeating plans are left out, as they are never used up.
std::size_t pending_actions() {
  std::size_t n = 0;
  for (const auto& p : plans()) n += p.repeat ? 0 : 1;
  return n;
}

const std::vector<Shown>& shown() { return log(); }

Control& find(Form& form, std::string_view name) {
  Control* c = form.find(name);
  if (!c) throw Failure(form.name() + " has no control " + std::string(name));
  return *c;
}

void click(Form& form, std::string_view name) { as<Button>(usable(form, name)).click(); }

void type(Form& form, std::string_view edit, std::string_view text) {
  Edit& e = as<Edit>(usable(form, edit));
  // A field without the focus is entered first (which selects its text); the one with
  // the focus takes the typing where its caret or selection is.
  if (!e.focused()) e.set_focus();
  e.type_text(text);
}

void replace_text(Form& form, std::string_view edit, std::string_view text) {
  Edit& e = as<Edit>(usable(form, edit));
  e.set_focus();
  e.text_typed("");
  e.type_text(text);
}

void select(Form& form, std::string_view radio_group, int index) {
  RadioGroup& g = as<RadioGroup>(usable(form, radio_group));
  // With three items, 0 to 2 pass; -1 is refused, so this cannot ask for no selection.
  if (index < 0 || index >= static_cast<int>(g.items().size())) {
    throw Failure(form.name() + "." + g.name() + " has no item " + std::to_string(index));
  }
  g.set_focus();
  g.select(index);
}

void press(Form& form, int key) {
  // A window that the key down opened takes the focus, so the key up goes to it, not here.
  const std::size_t before = log().size();
  form.key_down(key);
  // The log keeps closed windows too, so one that opened and closed again within key_down still
  // holds back the key up.
  if (log().size() == before) form.key_up(key);
}

void tab(Form& form, bool backwards) { form.focus_next(backwards); }

bool close_window(Form& form) { return form.user_close(); }

void click_cell(Form& form, std::string_view grid, int col, int row) {
  StringGrid& g = as<StringGrid>(usable(form, grid));
  g.set_focus();
  g.click_cell(col, row);
}

void double_click(Form& form, std::string_view grid, int col, int row) {
  StringGrid& g = as<StringGrid>(usable(form, grid));
  g.set_focus();
  g.double_click(col, row);
}

// Unlike the clicks, the wheel leaves the focus where it is.
void wheel(Form& form, std::string_view grid, bool down) {
  as<StringGrid>(usable(form, grid)).mouse_wheel(down);
}

// Goes through find, not usable, so hidden and disabled controls can be read as well.
const std::string& text(Form& form, std::string_view name) { return find(form, name).text(); }

void wait(std::uint32_t ms) { headless::let_time_pass(ms); }

namespace detail {
// Called by the headless modal loop when a window appears.
void act_on(Form& form) {
  // Logged before the action runs, so windows opened by the action come later in the log. A window
  // that on_activate closes never gets here and uses up no plan.
  log().push_back({form.name(), form.caption()});
  auto& p = plans();
  // The earliest match wins: an always plan made before a when plan for the same name keeps the
  // latter pending.
  for (auto it = p.begin(); it != p.end(); ++it) {
    if (it->form != form.name()) continue;
    // Copied because erase destroys the plan, and because the action may add plans or open a
    // window that re-enters here. The iterator must not be used after the call.
    Action act = it->act;
    if (!it->repeat) p.erase(it);
    act(form);
    return;
  }
  if (fallback()) {
    // The copy lets the action replace the fallback while it runs.
    Action act = fallback();
    act(form);
  }
}
}  // namespace detail

}  // namespace ui::robot
