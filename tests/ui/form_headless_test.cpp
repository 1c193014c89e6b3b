// The rules by which the user may close a window, as the headless toolkit keeps them:
// the close box, Alt+F4 and Escape close an ordinary window, and are refused by one that
// only the program may close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/system_test.h"
#include "ui/form.h"
#include "ui/headless/robot.h"

namespace robot = ui::robot;

namespace {

// Drives forms through scripts instead of real windows: a test builds a form with its controls,
// registers a script for the form's name with robot::when, and calls show_modal, during which the
// script presses keys, types and clicks. The script therefore has to be registered before
// show_modal, and the script, a button or a timer has to end the form. Results are gathered in
// local variables and checked once show_modal has returned. Tables that show a form in each round
// call support::reset_all first; tests of geometry and text measure ask the controls directly and
// show nothing.
class FormHeadless : public support::SystemTest {};

TEST_F(FormHeadless, OnlyAWindowTheUserMayCloseClosesOnHisRequest) {
  struct Case {
    const char* what;
    bool closable;
    bool with_cancel_button;
    bool escape;  // Escape instead of the close box
    // The result tells which way the form ended: cancel comes from the user's request, ok from the
    // timer that takes over when the request was refused.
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
    // Each round builds a form of the same name and registers another script for it, so it must
    // not meet what the round before left behind.
    support::reset_all();
    ui::Form form("arbeitfrm", "", 200, 100);
    form.closable_by_user = c.closable;
    ui::Button cancel(form, "k_abbruch", {10, 10, 75, 25}, ui::Button::Kind::cancel, "Abbrechen");
    // The button exists in every case but is visible only in the Escape rows, so the close box is
    // tested without a cancel button to help it.
    cancel.set_visible(c.with_cancel_button);
    // The program ends its work after a second, as long as nobody closed the window.
    ui::Timer work(form, 1000);
    bool worked = false;
    // This is the only way out for a window that refuses the request; without it nothing would end
    // show_modal in those cases.
    work.on_timer = [&] {
      worked = true;
      form.set_modal_result(ui::ModalResult::ok);
    };
    bool closed = false;
    robot::when("arbeitfrm", [&](ui::Form& f) {
      if (c.escape) {
        robot::press(f, ui::keys::kEscape);
        // A key press reports nothing here, so success is read from the form: a modal result other
        // than none means that it is about to close.
        closed = f.modal_result() != ui::ModalResult::none;
      } else {
        closed = robot::close_window(f);
      }
    });
    EXPECT_EQ(form.show_modal(), c.result);
    EXPECT_EQ(closed, c.closable);
    // Exactly one of the two ways may have been taken. For "close box refused", closed stays
    // false, the timer ticks, worked becomes true and the result is ok; a closable form is gone
    // before the second is over.
    EXPECT_EQ(worked, !c.closable);
  }
}

TEST_F(FormHeadless, TheProgramClosesAWindowTheUserMayNot) {
  ui::Form form("arbeitfrm", "", 200, 100);
  // The flag binds the user's requests only: close() called by the program still ends the form,
  // with the same cancel that a close box gives.
  form.closable_by_user = false;
  robot::when("arbeitfrm", [](ui::Form& f) { f.close(); });
  EXPECT_EQ(form.show_modal(), ui::ModalResult::cancel);
}

// Edits select their text whenever they get the focus, so what the user types replaces a
// proposal; keys move the caret, and typing goes where it is.
TEST_F(FormHeadless, TypingReplacesTheProposalOfAFocusedField) {
  struct Case {
    const char* what;
    int width;
    // 0 sets no limit, as the last row shows: four letters are taken, and only the width could
    // stop them.
    int max_length;
    std::vector<int> keys;  // pressed before typing
    const char* typed;
    const char* expected;
  };
  // With one character at most, "f" replaces the selected "E" because the length stays 1; after
  // End nothing is selected, the field is full and "E" remains. In the narrow field "dxyz" is
  // judged letter by letter: D replaces the proposal, X still fits, Y and Z are refused, which
  // leaves "DX".
  const Case cases[] = {
      {"typing replaces the proposal", 25, 0, {}, "d", "D"},
      {"after End the letter is added", 25, 0, {ui::keys::kEnd}, "d", "ED"},
      {"after Home it goes in front", 25, 0, {ui::keys::kHome}, "d", "DE"},
      {"one character at most: replaced, not refused", 25, 1, {}, "f", "F"},
      {"one character at most, caret after it: refused", 25, 1, {ui::keys::kEnd}, "f", "E"},
      {"a narrow field refuses what it could not show", 25, 0, {}, "dxyz", "DX"},
      {"a wide field takes it all", 120, 0, {}, "dxyz", "DXYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::reset_all();
    ui::Form form("laufwerkfrm", "", 200, 100);
    // The initial "C" appears in no expected text, so a proposal that failed to replace it would
    // show up.
    ui::Edit edit(form, "Edit1", {10, 10, c.width, 21}, "C");
    edit.upper_case = true;
    edit.max_length = c.max_length;
    ui::Button ok(form, "k_ok", {10, 50, 75, 25}, ui::Button::Kind::ok, "OK");
    // The program proposes a drive once the window shows and hands the field the focus.
    form.on_activate = [&] {
      // Text first, focus second: getting the focus selects what the field holds at that moment,
      // so the proposal is selected when the script begins.
      edit.set_text("E");
      edit.set_focus();
    };
    robot::when("laufwerkfrm", [&](ui::Form& f) {
      for (int key : c.keys) robot::press(f, key);
      // Typing has to start from the caret the keys left. If the text were selected anew here, the
      // End case would give "D" instead of "ED".
      robot::type(f, "Edit1", c.typed);
      robot::click(f, "k_ok");
    });
    form.show_modal();
    EXPECT_EQ(edit.text(), c.expected);
    EXPECT_TRUE(edit.fits(edit.text()));
  }
}

TEST_F(FormHeadless, AFieldSelectsItsTextAgainWhenAWindowOverItCloses) {
  // A one-letter field: a wrong letter is answered by a note; back in the field, the next
  // letter replaces the wrong one instead of being refused.
  ui::Form form("laufwerkfrm", "", 200, 100);
  ui::Edit edit(form, "Edit1", {10, 10, 25, 25});
  edit.max_length = 1;
  edit.upper_case = true;
  edit.set_font(edit.font().with_face("Arial").with_pixels(15));
  // A custom button leaves the decision to on_click; one of kind ok would end the form even with a
  // wrong letter in the field.
  ui::Button ok(form, "k_ok", {10, 50, 75, 25}, ui::Button::Kind::custom, "OK");
  ui::Form note("infofrm", "", 150, 60);
  ui::Button note_ok(note, "button_ok", {10, 10, 75, 25}, ui::Button::Kind::ok, "OK");
  ok.on_click = [&] {
    // The strings are compared as a whole, which works as a test for one letter only because
    // max_length is 1 and upper_case is set: "F1" would pass too. An empty text sorts before "A"
    // and gets the note, as "1" does.
    if (edit.text() >= "A" && edit.text() <= "Z") {
      form.set_modal_result(ui::ModalResult::ok);
    } else {
      note.show_modal();
    }
  };
  form.on_activate = [&] { edit.set_focus(); };
  // The note opens inside the click on k_ok of the outer script, so its own script has to be
  // registered beforehand to close it again.
  robot::when("infofrm", [](ui::Form& f) { robot::click(f, "button_ok"); });
  robot::when("laufwerkfrm", [&](ui::Form& f) {
    robot::type(f, "Edit1", "1");
    robot::click(f, "k_ok");
    // If the field did not select the "1" again after the note, its single place would be taken,
    // "f" would be refused and the next click would only bring the note back.
    robot::type(f, "Edit1", "f");
    robot::click(f, "k_ok");
  });
  EXPECT_EQ(form.show_modal(), ui::ModalResult::ok);
  EXPECT_EQ(edit.text(), "F");
}

TEST_F(FormHeadless, TheRoomOfAFieldFollowsItsWidthAndFont) {
  struct Case {
    const char* what;
    int width;
    ui::Font font;
    const char* text;
    bool fits;
  };
  const ui::Font sans;
  // Room is measured, not counted: at width 25 three narrow letters fit where three capitals do
  // not, and "CD" fits in the default font but no longer at 15 pixels.
  const Case cases[] = {
      {"two capitals in the drive field", 25, sans, "CD", true},
      {"three capitals do not", 25, sans, "CDE", false},
      {"narrow letters take less room", 25, sans, "Iil", true},
      {"wide letters take more", 25, sans, "MW", false},
      {"a larger font needs more room", 25, sans.with_pixels(15), "CD", false},
      {"one capital of the larger font", 25, sans.with_pixels(15), "F", true},
      {"an empty text always fits", 8, sans, "", true},
      {"a fixed pitch gives every letter the same room", 40, sans.with_fixed_pitch(), "iiiii",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Form form("laufwerkfrm", "", 200, 100);
    ui::Edit edit(form, "Edit1", {10, 10, c.width, 21});
    edit.set_font(c.font);
    EXPECT_EQ(edit.fits(c.text), c.fits);
  }
}

// Enter presses the focused button, and with the focus elsewhere the default button; the
// button that Enter would press is the one drawn as the default.
TEST_F(FormHeadless, EnterAndTheDefaultLookFollowTheFocus) {
  // The edit and the radio group are no push buttons, so with the focus there Enter falls to k_ok;
  // a focused button takes it for itself.
  struct Case {
    const char* focus;
    const char* pressed;
  };
  const Case cases[] = {
      {"k_ok", "k_ok"},
      {"k_nein", "k_nein"},
      {"k_weiter", "k_weiter"},
      {"e_name", "k_ok"},
      {"rg_art", "k_ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    support::reset_all();
    ui::Form form("wahlfrm", "", 300, 200);
    ui::Edit name(form, "e_name", {10, 10, 100, 21});
    ui::RadioGroup art(form, "rg_art", {10, 40, 100, 60}, "Art");
    // The group needs an item to be a stop for the focus; the test of the tab order shows an empty
    // one being skipped.
    art.add_item("eins");
    ui::Button ok(form, "k_ok", {10, 150, 75, 25}, ui::Button::Kind::ok, "OK");
    ui::Button nein(form, "k_nein", {100, 150, 75, 25}, ui::Button::Kind::no, "Nein");
    ui::Button weiter(form, "k_weiter", {190, 150, 75, 25}, ui::Button::Kind::custom, "Weiter");
    std::string pressed;
    for (ui::Button* b : {&ok, &nein, &weiter}) {
      // The pointer is captured by value, since the loop variable is gone by the time a handler
      // runs; pressed outlives the form's run and is shared by reference.
      b->on_click = [&pressed, b] { pressed = b->name(); };
    }
    // A custom button has no result of its own, so without this Enter on it would run on_click but
    // leave the form open.
    weiter.modal_result = ui::ModalResult::yes;
    robot::when("wahlfrm", [&](ui::Form& f) {
      robot::find(f, c.focus).set_focus();
      // A failed ASSERT leaves only this script, before the null pointer is used, not the whole
      // test.
      ASSERT_NE(f.enter_button(), nullptr);
      EXPECT_EQ(f.enter_button()->name(), c.pressed);
      robot::press(f, ui::keys::kReturn);
    });
    form.show_modal();
    EXPECT_EQ(pressed, c.pressed);
  }
}

TEST_F(FormHeadless, ArrowKeysSelectInARadioGroup) {
  struct Case {
    int selected;
    int key;
    int now;
  };
  // Index -1 means that nothing is selected; the keys then count from the first item, so Down
  // gives 1 and Up wraps to 2. From 2, Down wraps to 0, and Home is no selection key here, so 1
  // stays 1.
  const Case cases[] = {
      {-1, ui::keys::kDown, 1}, {-1, ui::keys::kUp, 2},   {0, ui::keys::kDown, 1},
      {2, ui::keys::kDown, 0},  {0, ui::keys::kUp, 2},    {1, ui::keys::kLeft, 0},
      {1, ui::keys::kRight, 2}, {1, ui::keys::kHome, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + " key " + std::to_string(c.key));
    support::reset_all();
    ui::Form form("wahlfrm", "", 200, 140);
    ui::Button ok(form, "k_ok", {10, 110, 75, 25}, ui::Button::Kind::ok, "OK");
    ui::RadioGroup group(form, "rg_art", {10, 10, 150, 90}, "Art");
    for (const char* item : {"eins", "zwei", "drei"}) group.add_item(item);
    if (c.selected >= 0) group.select(c.selected);
    int clicks = 0;
    // Attached after the initial select, so that only clicks caused by the key are counted.
    group.on_click = [&] { ++clicks; };
    robot::when("wahlfrm", [&](ui::Form& f) {
      robot::find(f, "rg_art").set_focus();
      robot::press(f, c.key);
      EXPECT_TRUE(group.focused());
      EXPECT_EQ(f.modal_result(), ui::ModalResult::none) << "the key is the group's alone";
      f.close();
    });
    form.show_modal();
    EXPECT_EQ(group.item_index(), c.now);
    // A click is reported for a change of the selection, not for a key: the Home case stays at 1
    // and expects none.
    EXPECT_EQ(clicks, c.now == c.selected ? 0 : 1);
  }
}

// A window that fills its only tab stop when it appears has the focus there all the same,
// so the keyboard works at once.
TEST_F(FormHeadless, AGroupFilledOnActivationGetsTheFocus) {
  ui::Form form("wahlfrm", "", 200, 140);
  ui::Button close(form, "k_zu", {10, 110, 75, 25}, ui::Button::Kind::close, "Zu");
  // Disabled, the button cannot take the focus, which leaves the group as the only candidate, and
  // that one is still empty until on_activate fills it.
  close.set_enabled(false);
  ui::RadioGroup group(form, "rg_lw", {10, 10, 150, 90}, "Laufwerke");
  form.on_activate = [&] {
    group.add_item("D   ");
    group.add_item("F   ");
  };
  group.on_click = [&] { close.set_enabled(true); };
  robot::when("wahlfrm", [](ui::Form& f) {
    // Down moves from the first item to the second without a Tab before it, and the group's
    // on_click then enables k_zu; the click below depends on that to end the form.
    robot::press(f, ui::keys::kDown);
    robot::press(f, ui::keys::kReturn);  // no default button here
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
    robot::click(f, "k_zu");
  });
  form.show_modal();
  EXPECT_EQ(group.item_index(), 1);
}

TEST_F(FormHeadless, TabFollowsTheTabOrderAndSkipsWhatCannotTakeTheFocus) {
  ui::Form form("tabfrm", "", 300, 200);
  ui::Button c(form, "k_c", {10, 10, 75, 25}, ui::Button::Kind::custom, "C");
  ui::Label label(form, "l_text", {10, 40, 75, 20}, "Text");
  ui::Button a(form, "k_a", {10, 70, 75, 25}, ui::Button::Kind::custom, "A");
  ui::Button off(form, "k_aus", {10, 100, 75, 25}, ui::Button::Kind::custom, "Aus");
  ui::RadioGroup empty(form, "rg_leer", {100, 10, 75, 50}, "Leer");
  ui::Edit b(form, "e_b", {100, 70, 75, 21});
  off.set_enabled(false);
  // Only two controls are listed. k_c, though created first, comes after them, while the label,
  // the disabled button and the empty group are passed over.
  form.set_tab_order({&a, &b});
  std::vector<std::string> forward, backward;
  robot::when("tabfrm", [&](ui::Form& f) {
    forward.push_back(f.focused_control()->name());
    for (int i = 0; i < 3; ++i) {
      robot::tab(f);
      forward.push_back(f.focused_control()->name());
    }
    for (int i = 0; i < 3; ++i) {
      // Backward starts at k_a, where the forward round ended, and wraps at once to the last stop,
      // k_c.
      robot::tab(f, true);
      backward.push_back(f.focused_control()->name());
    }
    f.close();
  });
  form.show_modal();
  EXPECT_EQ(forward, (std::vector<std::string>{"k_a", "e_b", "k_c", "k_a"}));
  EXPECT_EQ(backward, (std::vector<std::string>{"k_c", "e_b", "k_a"}));
}

}  // namespace

namespace {

// The edge is exclusive: for a left of 209 and a width of 48 it is 257.
int right_edge(const ui::Rect& r) { return r.left + r.width; }

}  // namespace

TEST_F(FormHeadless, AutoSizedLabelTakesTheRoomOfItsTextOnTheSideItsAlignmentAllows) {
  using Align = ui::Label::Align;
  struct Case {
    const char* what;
    Align align;
    const char* text;
  };
  const Case cases[] = {
      {"left, text longer than the box", Align::left, "Laufwerk für die Sicherung:"},
      {"left, text shorter than the box", Align::left, "C:"},
      {"centred keeps its left edge", Align::center, "VESKAN-Software"},
      {"right-aligned grows to the left", Align::right, "Laufwerk:"},
      {"right-aligned shrinks from the left", Align::right, "A"},
  };
  // Its right edge at 257 is the fixed point for right-aligned texts: the label's left becomes 257
  // minus the width of the text. The other alignments keep 209 as their left.
  const ui::Rect designed{209, 56, 48, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Form form("lwfrm", "", 366, 214);
    ui::Label label(form, "Label1", designed);
    label.align = c.align;
    label.set_font(label.font().with_pixels(16));
    label.set_auto_size(true);
    label.set_text(c.text);
    const ui::TextSize text = ui::text_size(form, label.font(), c.text);
    const ui::Rect b = label.bounds();
    EXPECT_EQ(b.width, text.width);
    EXPECT_EQ(b.top, designed.top);
    // Width follows the text both ways, but height only grows: a low text keeps the designed 20.
    EXPECT_GE(b.height, designed.height);
    EXPECT_GE(b.height, text.height);
    if (c.align == Align::right) {
      EXPECT_EQ(right_edge(b), right_edge(designed));
    } else {
      EXPECT_EQ(b.left, designed.left);
    }
    // A larger font makes it larger again; switching the rule off restores the design.
    label.set_font(label.font().with_pixels(30));
    EXPECT_GT(label.bounds().width, b.width);
    EXPECT_GT(label.bounds().height, designed.height);
    // The label has to remember its designed box apart from the fitted one, or there would be
    // nothing to go back to after two changes of size.
    label.set_auto_size(false);
    EXPECT_EQ((std::vector<int>{label.bounds().left, label.bounds().top, label.bounds().width,
                                label.bounds().height}),
              (std::vector<int>{designed.left, designed.top, designed.width, designed.height}));
  }
}

TEST_F(FormHeadless, LabelWithoutAutoSizeAndMovedLabelsKeepTheProgramsBounds) {
  ui::Form form("lwfrm", "", 366, 214);
  ui::Label fixed(form, "Label1", {20, 16, 40, 25}, "Ein Text, der länger ist als sein Kasten");
  EXPECT_EQ(fixed.bounds().width, 40);
  ui::Label sized(form, "Label2", {20, 48, 40, 25}, "Laufwerk:");
  sized.align = ui::Label::Align::right;
  sized.set_auto_size(true);
  // The program moves it: the new place is the designed one the text is fitted to.
  sized.set_bounds({100, 60, 80, 25});
  // 100 + 80 = 180. A label still fitted to its first box would end at 20 + 40 = 60.
  EXPECT_EQ(right_edge(sized.bounds()), 180);
  EXPECT_EQ(sized.bounds().width, ui::text_size(form, sized.font(), "Laufwerk:").width);
}

// A screen reader names a field by its label: the nearest visible one on its left in its
// line, else the nearest above it in its columns.
TEST_F(FormHeadless, AFieldIsNamedByTheLabelBesideOrAboveIt) {
  ui::Form form("namenfrm", "", 400, 300);
  ui::Label weit_links(form, "weit_links", {10, 20, 50, 20}, "weit");
  ui::Label links(form, "links", {70, 25, 100, 30}, "Laufwerk:");
  ui::Label darueber(form, "darueber", {180, 0, 60, 15}, "oben");
  ui::Label rechts(form, "rechts", {240, 20, 60, 20}, "rechts");
  ui::Edit beschriftet(form, "beschriftet", {180, 20, 25, 21});
  ui::Label oben(form, "oben", {10, 100, 300, 20}, "Name des Teichs");
  ui::Label ganz_oben(form, "ganz_oben", {10, 70, 300, 20}, "Teich");
  ui::Edit darunter(form, "darunter", {20, 130, 100, 21});
  ui::Edit allein(form, "allein", {330, 200, 50, 21});
  // Sharing the line means overlapping in height, not having the same top: links begins at 25, the
  // field at 20.
  EXPECT_EQ(beschriftet.label(), &links);
  EXPECT_EQ(darunter.label(), &oben);
  // No label shares its line, and those above end at 310 or further left, while the field begins
  // at 330.
  EXPECT_EQ(allein.label(), nullptr);
  links.set_visible(false);
  // The label is looked up afresh after each change of visibility. rechts is nearer, 35 pixels
  // from the field against 120, but it stands on the right and is not considered.
  EXPECT_EQ(beschriftet.label(), &weit_links);
  weit_links.set_visible(false);
  EXPECT_EQ(beschriftet.label(), &darueber);
}

TEST_F(FormHeadless, WindowsAreNeverLargerThanTheWorkAreaNorBeyondIt) {
  struct Case {
    const char* what;
    ui::Rect area;
    ui::Rect wanted;
    bool centred;
    ui::Rect expected;
  };
  // Centring halves the free room: (1024 - 808) / 2 = 108 and (738 - 580) / 2 = 79. The table
  // viewer is first cut to 1024 wide, then placed at 30 + (738 - 400) / 2 = 199. An uncentred
  // window is only pushed back inside: 1024 - 300 = 724, 768 - 200 = 568.
  const Case cases[] = {
      {"centred, fits", {0, 0, 1024, 738}, {0, 0, 808, 580}, true, {108, 79, 808, 580}},
      {"end picture at 144 DPI on 1024 × 768",
       {0, 0, 1024, 768},
       {0, 0, 1212, 870},
       true,
       {0, 0, 1024, 768}},
      {"table viewer wider than the screen",
       {0, 30, 1024, 738},
       {0, 0, 1185, 400},
       true,
       {0, 199, 1024, 400}},
      {"designed place beyond the right and bottom edges",
       {0, 0, 1024, 768},
       {900, 700, 300, 200},
       false,
       {724, 568, 300, 200}},
      {"designed place above a task bar at the top",
       {0, 40, 1280, 984},
       {315, 0, 549, 231},
       false,
       {315, 40, 549, 231}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The work area is passed in, so screens of other sizes and with a task bar at the top can be
    // tried on one machine.
    const ui::Rect r = ui::window_place(c.area, c.wanted, c.centred);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.width, r.height}),
              (std::vector<int>{c.expected.left, c.expected.top, c.expected.width,
                                c.expected.height}));
    // These bounds hold whatever the table expects. Both edges of a side can be kept only because
    // the size is limited to the area as well as the position.
    EXPECT_GE(r.left, c.area.left);
    EXPECT_GE(r.top, c.area.top);
    EXPECT_LE(right_edge(r), right_edge(c.area));
    EXPECT_LE(r.top + r.height, c.area.top + c.area.height);
  }
}
