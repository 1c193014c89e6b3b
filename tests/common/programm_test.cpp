// The start and the end of a run.
#include <gtest/gtest.h>

#include "common/meldtext.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "common/endebild.h"
#include "formats/medium.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/system_test.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
namespace robot = ui::robot;

namespace {

// Each start test begins with E: as the current drive, C: present as well, and the message texts
// installed on E:. A test that wants a failing start then breaks just one of these conditions.
class ProgrammStart : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    drive('E');
    install_texts('E');
    ASSERT_TRUE(platform::change_directory("E:\\"));
    oeffnungsmodus = 0;
  }
  // The free-space message, answered; returns its text.
  std::string answer_free_space_message() {
    // The handler keeps its own share of the string, so it can stay registered after this function
    // returns without pointing at a dead local.
    auto label = std::make_shared<std::string>();
    // Has to be registered before programm_start, because the message is shown and answered inside
    // that call.
    robot::when("infofrm", [label](ui::Form& f) {
      EXPECT_EQ(f.caption(), text('T', 9609) + "  (9601)");
      EXPECT_FALSE(robot::find(f, "button_esc").enabled());
      *label = robot::text(f, "Label1");
      robot::click(f, "button_ok");
    });
    programm_start(count_closing);
    return *label;
  }
};

TEST_F(ProgrammStart, SetsTheDriveLoadsTheTextsAndTheDefaults) {
  // Each of these four gets a value that differs from its default, so the checks below prove that
  // the start reset them.
  tab_korrespondenz = false;
  tab_ebene = 7;
  hinweis_param = "alt";
  taste = 27;
  programm_start(count_closing);
  EXPECT_TRUE(lauf_ok);
  EXPECT_EQ(app_lw.view(), "E:");
  EXPECT_EQ(ende_proc, &count_closing);
  EXPECT_TRUE(textfehler_melden);
  EXPECT_TRUE(tab_korrespondenz);
  EXPECT_EQ(tab_ebene, 0);
  EXPECT_TRUE(hinweis_param.empty());
  EXPECT_EQ(taste, 0);
  EXPECT_EQ(hinweistext(32).view(), text('I', 32));
  // The start only stores the closing procedure; it must not run it.
  EXPECT_EQ(closing_runs, 0);
}

TEST_F(ProgrammStart, WithoutTheFolderItSaysSoAndKeepsTheState) {
  ASSERT_TRUE(platform::change_directory("C:\\"));
  // A start that reached the defaults would empty this text, so its survival shows that the start
  // stopped before them.
  hinweis_param = "bleibt";
  programm_start(count_closing);
  EXPECT_FALSE(lauf_ok);
  EXPECT_EQ(app_lw.view(), "C:");
  EXPECT_EQ(io_fehler, 2);
  EXPECT_FALSE(textfehler_melden);
  EXPECT_EQ(hinweis_param.view(), "bleibt");
  ASSERT_EQ(ui::headless::message_boxes().size(), 1u);
  // The hex escape ends at the s because that is no hex digit; a letter from a to f there would be
  // taken into the escape.
  EXPECT_EQ(ui::headless::message_boxes()[0].text,
            "Ordner \\WWEIHERIXD gel\xF6scht oder in einen Unterordner verschoben.");
}

TEST_F(ProgrammStart, WithoutTheTextsItAsksForANewSetup) {
  // The folder stays, so the start gets past the folder check and fails on the texts, with a
  // different message.
  ASSERT_TRUE(platform::delete_file("E:" + std::string(formats::kTextDatei)));
  programm_start(count_closing);
  EXPECT_FALSE(lauf_ok);
  EXPECT_EQ(io_fehler, 2);
  ASSERT_EQ(ui::headless::message_boxes().size(), 1u);
  EXPECT_EQ(ui::headless::message_boxes()[0].text,
            "DATEIEN fehlen; f\xFChren Sie bitte den SETUP-Lauf nochmals durch.");
}

TEST_F(ProgrammStart, FifteenMillionBytesAreEnough) {
  // The limit itself is enough; the next test shows that one byte less is not.
  platform::posix::set_free_bytes('E', kMindestFrei);
  programm_start(count_closing);
  EXPECT_TRUE(lauf_ok);
  EXPECT_TRUE(robot::shown().empty());
}

TEST_F(ProgrammStart, LessSpaceOrNoneKnownStopsTheStart) {
  // -1 stands for free space that could not be found out. Both entries need the same type, or the
  // list of the loop cannot be deduced.
  for (std::int64_t frei : {kMindestFrei - 1, std::int64_t{-1}}) {
    platform::posix::set_free_bytes('E', frei);
    taste = 27;
    const std::string label = answer_free_space_message();
    EXPECT_FALSE(lauf_ok) << frei;
    std::string expected = text('I', 9601);
    // The placeholder is three characters and the number two, so the text gets one shorter.
    // Without a placeholder find returns npos and replace throws, which fails the test.
    expected.replace(expected.find("$$$"), 3, "15");
    EXPECT_EQ(label, expected);
    EXPECT_TRUE(hinweis_param.empty());
    // Unlike a missing folder, missing space is noticed after the defaults were set.
    EXPECT_TRUE(textfehler_melden) << "the defaults are set";
  }
}

class ProgrammEnde : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    drive('D');
    start_on('D');
  }
  // Runs programm_ende and returns what the end picture looked like.
  void end(std::string_view titel) {
    // The virtual process reports its end by throwing, so the test goes on and can look at what is
    // left behind.
    try {
      programm_ende(titel);
    } catch (const platform::virtual_process::ProcessEnded& e) {
      exit_code_ = e.exit_code;
    }
  }
  // Stays -1 when programm_ende returns normally, so a check for 0 also proves that the process
  // was ended.
  int exit_code_ = -1;
};

TEST_F(ProgrammEnde, DeletesTheTableFilesOfEveryLevelAndTheScratchFile) {
  // One file more than the 100 that are deleted: bbb1 to bbb100 go, while bbb101 and bbbx stay.
  // Deleting by a bbb* pattern would fail here.
  for (int i = 1; i <= 101; ++i) write_file("\\WWEIHERIXD\\bbb" + std::to_string(i), "x");
  write_file("\\WWEIHERIXD\\bbbx", "x");
  write_file("\\WWEIHERIXD\\ddd", "x");
  ende_proc = count_closing;
  end("Titel");
  EXPECT_EQ(exit_code_, 0);
  for (int i = 1; i <= 100; ++i) EXPECT_FALSE(exists("\\WWEIHERIXD\\bbb" + std::to_string(i)));
  EXPECT_TRUE(exists("\\WWEIHERIXD\\bbb101"));
  EXPECT_TRUE(exists("\\WWEIHERIXD\\bbbx"));
  EXPECT_FALSE(exists("\\WWEIHERIXD\\ddd"));
  EXPECT_EQ(closing_runs, 0) << "the end picture ends the process at once";
}

TEST_F(ProgrammEnde, ShowsTheEndPictureForTwoSeconds) {
  std::uint32_t shown_at = 0;
  robot::when("endebildfrm", [&](ui::Form& f) {
    // Noted when the picture appears; the difference to the tick count after the end is the time
    // it stood. The clock is virtual, so exactly 2000 can be expected.
    shown_at = platform::virtual_process::ticks();
    // The title comes in with 100 characters and is cut to 80.
    EXPECT_EQ(f.caption(), std::string(80, 'T'));
    EXPECT_EQ(f.color, ui::colors::kNavy);
    EXPECT_EQ(robot::text(f, "Label1"), text('T', 9610));
    EXPECT_EQ(f.window_width, 808);
    EXPECT_EQ(f.window_height, 580);
    EXPECT_EQ(f.state, ui::Form::State::normal);
  });
  end(std::string(100, 'T'));
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(platform::virtual_process::ticks() - shown_at, 2000u);
}

TEST_F(ProgrammEnde, FillsASmallScreen) {
  // Smaller than the 808 by 580 of the normal picture, so the form is maximized and its window
  // size stays unset.
  ui::headless::set_work_area({0, 0, 800, 570});
  robot::when("endebildfrm", [](ui::Form& f) {
    EXPECT_EQ(f.state, ui::Form::State::maximized);
    EXPECT_EQ(f.window_width, 0);
  });
  end("klein");
  // The screen is measured once per run: a later end picture keeps the first answer.
  ui::headless::set_work_area({0, 0, 1280, 984});
  // 1280 by 984 has room for the normal picture, so only the remembered first answer can still
  // give maximized.
  robot::when("endebildfrm",
              [](ui::Form& f) { EXPECT_EQ(f.state, ui::Form::State::maximized); });
  end("wieder klein");
}

}  // namespace
