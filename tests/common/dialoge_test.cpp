// The message, question and help windows and the routines that show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/process_virtual.h"
#include "support/system_test.h"
#include "text/cp1252.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using namespace cp1252::literals;
namespace robot = ui::robot;

namespace {

// The fixture puts up drive C and starts the program from it before a test body runs, so the
// dialogs are tested in their state after the program start. DialogeVorDemStart further down
// leaves both steps out.
class Dialoge : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    start_on('C');
  }
};

TEST_F(Dialoge, InformationWithoutHelpOrCancelAnswersOk) {
  // The window is modal, so the action has to be registered before the call that opens it. Its
  // body runs while the window is up and must close it, or the call below would not come back.
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9609) + "  (9405)");
    EXPECT_EQ(robot::text(f, "Label1"), text('I', 9405));
    EXPECT_FALSE(robot::find(f, "button_esc").enabled());
    EXPECT_FALSE(robot::find(f, "button_Hilfe").enabled());
    EXPECT_EQ(robot::text(f, "button_esc"), "&" + text('T', 9603));
    EXPECT_FALSE(robot::find(f, "Label1").font().bold);
    robot::press(f, ui::keys::kEscape);  // nothing to cancel with
    // A result of none means that the window is still open after Escape. The Return that follows
    // is what closes it, hence 13 and not 27 in taste.
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
    robot::press(f, ui::keys::kReturn);
  });
  hinweis_zeigen(9405, 0, false);
  EXPECT_EQ(taste, 13);
  // The checks above live inside the action and would be skipped without a failure if no window
  // appeared. Zero pending actions proves that it ran.
  EXPECT_EQ(robot::pending_actions(), 0u);
}

TEST_F(Dialoge, InformationWithCancel) {
  robot::when("infofrm", [](ui::Form& f) { robot::click(f, "button_esc"); });
  hinweis_zeigen(9408, 942, true);
  // taste tells the caller how the message was left: 13 for OK, 27 for Abbrechen. The topic passed
  // in stays behind in hilfe_nr, even though no help was opened.
  EXPECT_EQ(taste, 27);
  EXPECT_EQ(hilfe_nr, 942);
}

TEST_F(Dialoge, QuestionWithPresetNoAndNoCancel) {
  struct Case {
    int key;
    const char* what;
  };
  // Both keys must give the same no by different ways: Enter presses the focused button_nein,
  // while Escape counts as no because there is no cancel to choose.
  for (const Case c : {Case{ui::keys::kReturn, "Enter"}, Case{ui::keys::kEscape, "Escape"}}) {
    robot::when("fragefrm", [&](ui::Form& f) {
      EXPECT_EQ(f.caption(), text('T', 9605) + "  (9910)");
      EXPECT_EQ(robot::text(f, "Label1"), text('F', 9910) + "?");
      EXPECT_TRUE(robot::find(f, "button_nein").focused());
      EXPECT_FALSE(robot::find(f, "button_esc").enabled());
      EXPECT_EQ(robot::text(f, "button_ja"), "&" + text('T', 9606));
      robot::press(f, c.key);
    });
    // 99 is a value that no answer gives, so the 0 expected afterwards shows that frage_stellen
    // itself wrote taste.
    taste = 99;
    frage_stellen(9910, 0, false, false);
    EXPECT_FALSE(frage_ja) << c.what;
    EXPECT_EQ(taste, 0) << c.what;
  }
}

TEST_F(Dialoge, QuestionWithPresetYesAndCancel) {
  robot::when("fragefrm", [](ui::Form& f) {
    EXPECT_TRUE(robot::find(f, "button_ja").focused());
    // The focus is on yes, yet Escape must not take it. A cancelled question leaves frage_ja false
    // just like a no, so a caller tells the two apart by taste: 27 for cancel, 0 for a real
    // answer.
    robot::press(f, ui::keys::kEscape);
  });
  frage_stellen(9910, 0, true, true);
  EXPECT_FALSE(frage_ja);
  EXPECT_EQ(taste, 27);

  robot::when("fragefrm", [](ui::Form& f) { robot::press(f, ui::keys::kReturn); });
  frage_stellen(9910, 0, true, true);
  EXPECT_TRUE(frage_ja);
  EXPECT_EQ(taste, 0);
}

TEST_F(Dialoge, F1WithoutTopicShowsTheGeneralHelp) {
  // Set to a marker to show that the help routine leaves this parameter alone, unlike an error
  // message, which empties fehler_param.
  hilfe_param = "bleibt";
  std::string lines;
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_FALSE(robot::find(f, "button_Hilfe").enabled());
    // F1 works although the help button is disabled for topic 0. The help window opens and closes
    // inside this press, so the Return on the next line reaches the message again.
    robot::press(f, ui::keys::kF1);
    robot::press(f, ui::keys::kReturn);
  });
  robot::when("hilfefrm", [&](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9608) + " (965)");
    EXPECT_EQ(f.color, ui::colors::kMoneyGreen);
    EXPECT_EQ(robot::text(f, "button_ende"), "&" + text('T', 9604));
    lines = robot::text(f, "StaticText1");
    robot::click(f, "button_ende");
  });
  hinweis_zeigen(9405, 0, false);
  std::string expected;
  // The ten lines are H 9650 to H 9659, and the last one ends with a carriage return as well.
  for (int i = 0; i < 10; ++i) expected += text('H', static_cast<std::uint16_t>(9650 + i)) + "\r";
  EXPECT_EQ(lines, expected);
  // The message was called with topic 0. After F1 hilfe_nr holds 965, the number of the general
  // help that is also in the caption.
  EXPECT_EQ(hilfe_nr, 965);
  EXPECT_EQ(hilfe_param.view(), "bleibt");
  EXPECT_EQ(robot::shown().size(), 2u) << "one help window per key press";
}

// The general help tells what the keys do, and it is true of every message and question:
// F1 opens the help in each, and Esc cancels exactly where Abbrechen can be chosen (a
// question without it takes Esc for its no, a message without it keeps Esc to itself).
TEST_F(Dialoge, TheGeneralHelpSaysWhatF1AndEscapeDo) {
  EXPECT_EQ(text('H', 9652),
            "Ist Abbrechen wählbar, brechen Sie damit oder mit Esc den Vorgang ab."_cp);
  EXPECT_EQ(text('H', 9653), "Die Taste F1 öffnet die Hilfe in Meldungen, Fragen und Listen."_cp);
  struct Case {
    const char* window;
    bool abbruch;
    int taste;  // after Esc; -1: Esc leaves the window open
  };
  // In the rows with cancel both windows give 27. Without it they differ: the question closes with
  // 0, its no, while the message stays open.
  const Case cases[] = {{"infofrm", true, 27},
                        {"infofrm", false, -1},
                        {"fragefrm", true, 27},
                        {"fragefrm", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + (c.abbruch ? " with Abbrechen" : " without Abbrechen"));
    int hilfen = 0;
    robot::when("hilfefrm", [&](ui::Form& f) {
      ++hilfen;
      robot::click(f, "button_ende");
    });
    robot::when(c.window, [&](ui::Form& f) {
      EXPECT_EQ(robot::find(f, "button_esc").enabled(), c.abbruch);
      robot::press(f, ui::keys::kF1);
      robot::press(f, ui::keys::kEscape);
      if (c.taste < 0) {
        EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
        // The message ignored Escape, so the test has to close it with Return. That is why -1 is
        // compared with 13 further down.
        robot::press(f, ui::keys::kReturn);
      }
    });
    taste = 99;
    if (std::string_view(c.window) == "infofrm") {
      hinweis_zeigen(9408, 0, c.abbruch);
    } else {
      frage_stellen(9910, 0, false, c.abbruch);
    }
    // Counting the help windows shows that F1 opened one in this window, and that the Escape after
    // it went to the dialog below.
    EXPECT_EQ(hilfen, 1);
    EXPECT_EQ(taste, c.taste < 0 ? 13 : c.taste);
  }
}

TEST_F(Dialoge, HelpButtonShowsTheTopicOfTheDialog) {
  robot::when("fragefrm", [](ui::Form& f) {
    robot::click(f, "button_Hilfe");
    robot::click(f, "button_nein");
  });
  robot::when("hilfefrm", [](ui::Form& f) {
    // Topic 942 was handed to frage_stellen and comes back in the help caption. With a topic
    // given, the button is enabled and can be clicked.
    EXPECT_EQ(f.caption(), text('T', 9608) + " (942)");
    robot::click(f, "button_ende");
  });
  frage_stellen(9910, 942, false, true);
  EXPECT_EQ(taste, 0);
}

// The question's buttons are visited left to right, whichever has the focus first; a
// disabled one is passed over. Enter answers with the button that has the focus.
TEST_F(Dialoge, QuestionTabsLeftToRight) {
  struct Case {
    bool vorgabe_ja;
    bool abbruch;
    std::vector<std::string> order;
  };
  // Five entries mean four Tabs. With cancel there are four buttons, so the walk ends where it
  // began. In the last row button_esc is disabled, the circle has three buttons, and the fifth
  // entry is already button_nein.
  const Case cases[] = {
      {true, true, {"button_ja", "button_nein", "button_esc", "button_Hilfe", "button_ja"}},
      {false, true, {"button_nein", "button_esc", "button_Hilfe", "button_ja", "button_nein"}},
      {true, false, {"button_ja", "button_nein", "button_Hilfe", "button_ja", "button_nein"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vorgabe_ja ? "yes" : "no") + (c.abbruch ? " cancel" : ""));
    std::vector<std::string> order;
    robot::when("fragefrm", [&](ui::Form& f) {
      for (std::size_t i = 0; i < c.order.size(); ++i) {
        order.push_back(f.focused_control()->name());
        EXPECT_EQ(f.enter_button(), f.focused_control()) << "drawn as the default";
        // No Tab follows the last entry, so the focus rests on c.order.back() when Return is
        // pressed.
        if (i + 1 < c.order.size()) robot::tab(f);
      }
      robot::press(f, ui::keys::kReturn);
    });
    frage_stellen(9910, 942, c.vorgabe_ja, c.abbruch);
    EXPECT_EQ(order, c.order);
    // The answer follows the focus and not the preset: the third row starts on yes but ends on
    // button_nein, so frage_ja must be false.
    EXPECT_EQ(frage_ja, c.order.back() == "button_ja");
    EXPECT_EQ(taste, 0);
  }
}

TEST_F(Dialoge, EscapeClosesTheHelpWindow) {
  robot::when("fragefrm", [](ui::Form& f) {
    robot::press(f, ui::keys::kF1);
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none) << "the question stays open";
    robot::click(f, "button_nein");
  });
  robot::when("hilfefrm", [](ui::Form& f) {
    robot::press(f, ui::keys::kEscape);
    EXPECT_NE(f.modal_result(), ui::ModalResult::none);
  });
  // Preset yes with cancel allowed makes a leak visible: had the question received the Escape too,
  // taste would be 27 instead of 0.
  frage_stellen(9910, 942, true, true);
  EXPECT_FALSE(frage_ja);
  EXPECT_EQ(taste, 0) << "the Escape was the help window's, not the question's";
}

// The help lines are laid out in columns, so their font keeps a fixed pitch wherever
// Lucida Console is missing; the text box lies over the lower part of the (transparent)
// picture as the layout has it, and leaves the button free.
TEST_F(Dialoge, HelpTextIsFixedPitchOverThePicturesLowerPart) {
  robot::when("infofrm", [](ui::Form& f) {
    robot::press(f, ui::keys::kF1);
    robot::click(f, "button_ok");
  });
  robot::when("hilfefrm", [](ui::Form& f) {
    const ui::Control& text = robot::find(f, "StaticText1");
    EXPECT_EQ(text.font().name, "Lucida Console");
    EXPECT_TRUE(text.font().fixed_pitch);
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one from
    // 0 to 10 and one starting at 10 give false.
    auto overlap = [](const ui::Rect& a, const ui::Rect& b) {
      return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
             b.top < a.top + a.height;
    };
    EXPECT_FALSE(overlap(text.bounds(), robot::find(f, "button_ende").bounds()));
    const ui::Rect& picture = robot::find(f, "Image1").bounds();
    EXPECT_EQ(text.bounds().top, 72);
    EXPECT_GT(picture.top + picture.height, text.bounds().top) << "over the picture's lower part";
    // Ten lines at 15 units each need 150. A lower box would cut off the last lines of the general
    // help.
    EXPECT_GE(text.bounds().height, 10 * 15) << "ten lines";
    robot::click(f, "button_ende");
  });
  hinweis_zeigen(9405, 0, false);
}

TEST_F(Dialoge, ErrorMessageTakesItsParameterOnce) {
  fehler_param = "stamm.dat";
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9602) + "  (9404)");
    const std::string label = robot::text(f, "Label1");
    EXPECT_NE(label.find("stamm.dat"), std::string::npos) << label;
    // The placeholder must be gone from the label, not just followed by the name.
    EXPECT_EQ(label.find("$$$"), std::string::npos);
    EXPECT_TRUE(robot::find(f, "Label1").font().bold);
    EXPECT_EQ(robot::find(f, "Label1").font().color, ui::colors::kRed);
    robot::click(f, "button_ok");
  });
  fehler_melden(9404, 0);
  // The parameter is a global that one message uses up. If it stayed set, the next error text with
  // a placeholder would show this file name.
  EXPECT_TRUE(fehler_param.empty());
  EXPECT_EQ(taste, 13);
}

TEST_F(Dialoge, SignalsAnnounceTheDialogsWhenSwitchedOn) {
  // The signals depend on this switch in the master record, so it has to be set before the first
  // window opens.
  stamm_satz.set_signal_an(1);
  support::answer_every_message();
  info_zeigen("Titel", "Text", 0);
  using platform::virtual_process::Beep;
  EXPECT_EQ(platform::virtual_process::recorder().beeps, (std::vector<Beep>{{300, 100}}));
  // Cleared so that the five beeps counted next belong to the message alone and do not include the
  // one from info_zeigen.
  platform::virtual_process::recorder().beeps.clear();
  hinweis_zeigen(32, 0, false);
  EXPECT_EQ(platform::virtual_process::recorder().beeps.size(), 5u);
}

TEST_F(Dialoge, InfoCutsTitleAndText) {
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), std::string(40, 't'));
    EXPECT_EQ(robot::text(f, "Label1"), std::string(80, 'x'));
    robot::click(f, "button_ok");
  });
  // Both strings are ten characters too long: 50 are cut to 40 for the title and 90 to 80 for the
  // text.
  info_zeigen(std::string(50, 't'), std::string(90, 'x'), 0);
}

TEST_F(Dialoge, IoPruefenAfterSuccessDoesNothing) {
  // The result is dropped on purpose: the call is there so that io_pruefen starts with no error
  // code waiting from earlier file work.
  platform::io_result();
  io_pruefen(101);
  EXPECT_EQ(io_fehler, 0);
  EXPECT_TRUE(robot::shown().empty());
}

TEST_F(Dialoge, IoPruefenAfterAFailureEndsTheProgram) {
  ende_proc = count_closing;
  std::string label;
  robot::when("infofrm", [&](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9929));
    label = robot::text(f, "Label1");
    robot::click(f, "button_ok");
  });
  platform::RecordFile f;
  // No such file exists, so the open fails with code 2 and leaves it for io_pruefen to pick up.
  f.open("\\nix.dat", 1, 0);
  try {
    io_pruefen(101);
    // Reached if io_pruefen comes back. The virtual process reports the end of the program as an
    // exception, which lets the test go on and look at the state left behind.
    FAIL() << "io_pruefen returned";
  } catch (const platform::virtual_process::ProcessEnded& e) {
    EXPECT_EQ(e.exit_code, 0);
  }
  // The label joins the number given by the caller, 101, and the I/O code, 2. The same pair is
  // kept in the master record as fehler_nr and fehler_code, with fehler_art 2 marking an I/O
  // failure.
  EXPECT_EQ(label, text('E', 9603) + "  101:  2");
  EXPECT_EQ(io_fehler, 2);
  EXPECT_EQ(stamm_satz.fehler_art(), 2);
  EXPECT_EQ(stamm_satz.fehler_nr(), 101);
  EXPECT_EQ(stamm_satz.fehler_code(), 2);
  // The closing routine has to run once before the program ends; a second run would show here as
  // 2.
  EXPECT_EQ(closing_runs, 1);
}

TEST_F(Dialoge, ProgrammfehlerRecordsAndReturns) {
  ende_proc = count_closing;
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), "");
    EXPECT_EQ(robot::text(f, "Label1"), text('E', 9602) + " 9101");
    robot::click(f, "button_ok");
  });
  programmfehler(9101);
  // Kind 4 sets a program error apart from the I/O failure's 2. There is no I/O code to keep, so
  // fehler_code is 0. The closing routine runs here too, although the call returns.
  EXPECT_EQ(stamm_satz.fehler_art(), 4);
  EXPECT_EQ(stamm_satz.fehler_nr(), 9101);
  EXPECT_EQ(stamm_satz.fehler_code(), 0);
  EXPECT_EQ(closing_runs, 1);
}

TEST_F(Dialoge, ZeichenPruefen) {
  Zeichenmenge gross;
  for (char c = 'A'; c <= 'Z'; ++c) gross.set(static_cast<unsigned char>(c));
  EXPECT_TRUE(zeichen_pruefen("C", gross, 0, 9406));
  // Message number 0 makes the check silent: the caller gets false and no window opens.
  EXPECT_FALSE(zeichen_pruefen("c", gross, 0, 0));
  EXPECT_TRUE(robot::shown().empty());
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9602) + "  (9406)");
    robot::click(f, "button_ok");
  });
  // An empty input has no character that could be in the set, so it is refused and reported like a
  // wrong one.
  EXPECT_FALSE(zeichen_pruefen("", gross, 0, 9406));
  EXPECT_EQ(robot::shown().size(), 1u);
}

// No drive is put up and the program is not started, which leaves the text store as it is before a
// load.
class DialogeVorDemStart : public support::SystemTest {};

// Before any text file is loaded the dialogs speak the built-in German texts.
TEST_F(DialogeVorDemStart, ShowTheBuiltInTexts) {
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9609) + "  (32)");
    EXPECT_EQ(robot::text(f, "Label1"), text('I', 32));
    EXPECT_EQ(robot::text(f, "button_esc"), "&" + text('T', 9603));
    robot::click(f, "button_ok");
  });
  hinweis_zeigen(32, 0, false);
  robot::when("fragefrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), text('T', 9605) + "  (9910)");
    EXPECT_EQ(robot::text(f, "Label1"), text('F', 9910) + "?");
    EXPECT_EQ(robot::text(f, "button_ja"), "&" + text('T', 9606));
    robot::click(f, "button_nein");
  });
  frage_stellen(9910, 0, false, false);
  // One message and one question make two. A text that could not be found would have opened a
  // report window of its own and raised the count.
  EXPECT_EQ(robot::shown().size(), 2u) << "no missing-text report";
}

}  // namespace
