// The rules by which the user may close a window, as the headless toolkit keeps them:
// the close box, Alt+F4 and Escape close an ordinary window, and are refused by one that
// only the program may close.
#include <gtest/gtest.h>

#include "support/system_test.h"
#include "ui/form.h"
#include "ui/headless/robot.h"

namespace robot = ui::robot;

namespace {

class FormHeadless : public support::SystemTest {};

TEST_F(FormHeadless, OnlyAWindowTheUserMayCloseClosesOnHisRequest) {
  struct Case {
    const char* what;
    bool closable;
    bool with_cancel_button;
    bool escape;  // Escape instead of the close box
    ui::ModalResult result;
  };
  const Case cases[] = {
      {"close box", true, false, false, ui::ModalResult::cancel},
      {"close box refused", false, false, false, ui::ModalResult::ok},
      {"escape with a cancel button", true, true, true, ui::ModalResult::cancel},
      {"escape refused though a cancel button is there", false, true, true, ui::ModalResult::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::reset_all();
    ui::Form form("arbeitfrm", "", 200, 100);
    form.closable_by_user = c.closable;
    ui::Button cancel(form, "k_abbruch", {10, 10, 75, 25}, ui::Button::Kind::cancel, "Abbrechen");
    cancel.set_visible(c.with_cancel_button);
    // The program ends its work after a second, as long as nobody closed the window.
    ui::Timer work(form, 1000);
    bool worked = false;
    work.on_timer = [&] {
      worked = true;
      form.set_modal_result(ui::ModalResult::ok);
    };
    bool closed = false;
    robot::when("arbeitfrm", [&](ui::Form& f) {
      if (c.escape) {
        robot::press(f, ui::keys::kEscape);
        closed = f.modal_result() != ui::ModalResult::none;
      } else {
        closed = robot::close_window(f);
      }
    });
    EXPECT_EQ(form.show_modal(), c.result);
    EXPECT_EQ(closed, c.closable);
    EXPECT_EQ(worked, !c.closable);
  }
}

TEST_F(FormHeadless, TheProgramClosesAWindowTheUserMayNot) {
  ui::Form form("arbeitfrm", "", 200, 100);
  form.closable_by_user = false;
  robot::when("arbeitfrm", [](ui::Form& f) { f.close(); });
  EXPECT_EQ(form.show_modal(), ui::ModalResult::cancel);
}

}  // namespace
