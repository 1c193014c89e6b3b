// The start of the setup: the guard, the scan for earlier installations, the main window
// and the checks of the drive letter before anything is written.
#include <gtest/gtest.h>

#include "common/zustand.h"
#include "installer/setupunit.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/system_test.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using namespace cp1252::literals;
namespace robot = ui::robot;

namespace {

// Runs the setup against simulated drives, a simulated process and a headless toolkit. A test lays
// out drives and installations, registers what the robot does in each window, and then calls
// Run(), which comes back only when the setup has ended. Window handlers therefore have to be
// registered beforehand. Results are read afterwards from the recorded message boxes and windows,
// and from the setup's globals such as inst_anz, inst_lws, inst_wahl and setup_pfad.
class Setup : public support::SystemTest {
 protected:
  // The base class goes first; then C exists and its root is the current directory, from which
  // setup_pfad is checked later.
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    ASSERT_TRUE(platform::change_directory("C:\\"));
  }
  // An empty folder of this name in the root is enough to count as an installation. A failed
  // ASSERT leaves only this helper, not the calling test.
  void Installation(char letter, std::string_view name = "WWEIHERIXD") {
    drive(letter);
    ASSERT_TRUE(platform::create_folder(std::string(1, letter) + ":\\" + std::string(name)));
  }
  // inst_lws is counted from 1, so the entries in use are 1 to inst_anz inclusive.
  std::string Letters() {
    std::string s;
    for (int i = 1; i <= inst_anz; ++i) s += inst_lws[i].view();
    return s;
  }
  // Runs the whole program; returns the exit code.
  int Run() {
    // The setup may return normally or end its process from deep inside; the simulated process
    // reports the latter as an exception. Both ways give the caller an exit code.
    try {
      return setup_ausfuehren();
    } catch (const platform::virtual_process::ProcessEnded& e) {
      return e.exit_code;
    }
  }
  // Texts come in the order shown and stay in code page 1252, so expected umlauts are written as
  // bytes such as \xE4.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : ui::headless::message_boxes()) texts.push_back(b.text);
    return texts;
  }
};

// When several names are held, the message follows the guard's order, not the order of the table:
// with ROGENAX.EXE and LAICHWERK.EXE both held, LAICHWERK is named.
TEST_F(Setup, TheGuardRefusesBesideTheApplicationItsToolsOrAnotherSetup) {
  struct Case {
    std::vector<std::string> held;
    std::string message;
    // Held by a program started as administrator: this one may only wait on them.
    std::vector<std::string> wait_only = {};
  };
  const Case cases[] = {
      {{"WEIHERIX.EXE"}, "WEIHERIX läuft bereits!"},
      {{"LAICHWERK.EXE"}, "LAICHWERK läuft bereits!"},
      {{"ROGENAX.EXE", "LAICHWERK.EXE"}, "LAICHWERK läuft bereits!"},
      {{}, "WEIHERIX läuft bereits!", {"WEIHERIX.EXE"}},
      {{"ROGENAX.EXE"}, "LAICHWERK läuft bereits!", {"LAICHWERK.EXE"}},
  };
  for (const auto& c : cases) {
    // Without this reset WEIHERIX.EXE from the first row would still be held, and the second row
    // would report WEIHERIX instead of LAICHWERK.
    platform::virtual_process::reset();
    ui::headless::reset();
    for (const auto& name : c.held) platform::virtual_process::hold_mutex_elsewhere(name);
    for (const auto& name : c.wait_only) {
      platform::virtual_process::hold_mutex_elsewhere(name, true);
    }
    EXPECT_EQ(Run(), 0);
    // The table is UTF-8 like this source, the boxes are code page 1252, hence the conversion.
    EXPECT_EQ(Boxes(), std::vector<std::string>{*cp1252::from_utf8(c.message)});
    EXPECT_TRUE(robot::shown().empty()) << "no window before the guard has passed";
  }
}

TEST_F(Setup, TheGuardHoldsAllThreeNames) {
  // Called directly rather than through Run(), so that the names stay held for the second start
  // below.
  einzelstart_pruefen();
  EXPECT_EQ(platform::virtual_process::recorder().mutexes,
            (std::vector<std::string>{"WEIHERIX.EXE", "LAICHWERK.EXE", "ROGENAX.EXE"}));
  // A second setup in this process is refused like one in another process.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"WEIHERIX l\xE4uft bereits!"});
}

// Installations are created out of order to show that the result is sorted by letter. The
// lower-case name on E matches, while the longer name on F does not.
TEST_F(Setup, TheScanFindsInstallationsInLetterOrder) {
  Installation('G');
  Installation('D');
  Installation('E', "wweiherixd");
  drive('F');  // a drive without installation
  ASSERT_TRUE(platform::create_folder("F:\\WWEIHERIXD.ALT"));
  drive('H');
  write_file("H:\\WWEIHERIXD", "a file counts too");
  installationen_suchen();
  EXPECT_EQ(Letters(), "DEGH");
  EXPECT_TRUE(platform::virtual_process::recorder().quiet_drive_errors);
}

TEST_F(Setup, TheScanKeepsTheFirstTen) {
  // D to P are thirteen letters; the first ten end at M, so N, O and P are dropped.
  for (char lw = 'D'; lw <= 'P'; ++lw) Installation(lw);
  installationen_suchen();
  EXPECT_EQ(inst_anz, 10);
  EXPECT_EQ(Letters(), "DEFGHIJKLM");
}

TEST_F(Setup, ADriveThatCannotBeSearchedHasNoInstallation) {
  Installation('D');
  Installation('E');
  // D does have the folder, but its search fails; the scan passes over it and still reaches E.
  fault_drives::inject_fault(platform::posix::FileOp::search, "D:", 1, 21);
  installationen_suchen();
  EXPECT_EQ(Letters(), "E");
}

TEST_F(Setup, ActivationProposesTheDrive) {
  struct Case {
    std::string installed;
    std::string proposed;
  };
  for (const Case& c : {Case{"", "C"}, Case{"E", "E"}}) {
    fresh();
    for (char lw : c.installed) Installation(lw);
    // Declared outside the handler because the window is gone once Run() returns.
    std::string proposed;
    robot::when("setupfrm", [&](ui::Form& f) {
      proposed = robot::text(f, "Edit1");
      EXPECT_TRUE(robot::find(f, "Edit1").focused());
      EXPECT_TRUE(robot::find(f, "Label3").visible());
      EXPECT_TRUE(robot::find(f, "Label3a").visible());
      EXPECT_EQ(robot::text(f, "Label2"),
                "Bitte geben Sie das Festplattenlaufwerk an, auf dem WEIHERIX installiert "
                "werden soll; i.a. \"c\"");
      robot::press(f, ui::keys::kF1);
      // Closes the window, which lets Run() return.
      robot::press(f, ui::keys::kEscape);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(robot::shown().size(), 1u) << "F1 opens no help in the main window";
    EXPECT_EQ(proposed, c.proposed) << c.installed;
    // The literal stands for C: and two backslashes: the root already ends in one, and another is
    // appended.
    EXPECT_EQ(setup_pfad, "C:\\\\") << "a root folder gives a doubled backslash";
    EXPECT_TRUE(Boxes().empty()) << "Esc ends without a message";
  }
}

TEST_F(Setup, SeveralInstallationsAreOfferedForChoice) {
  Installation('D');
  Installation('F');
  robot::when("setupzeiglwsfrm", [](ui::Form& f) {
    EXPECT_EQ(f.caption(), "");
    EXPECT_FALSE(f.title_bar_buttons);
    auto& group = static_cast<ui::RadioGroup&>(robot::find(f, "RadioGroup1"));
    EXPECT_EQ(group.items(), (std::vector<std::string>{"D   ", "F   "}));
    EXPECT_EQ(group.bounds().height, 72);
    EXPECT_EQ(robot::text(f, "Label1"), "WWEIHERIXD auf verschiedenen Laufwerken gefunden");
    EXPECT_THROW(robot::click(f, "button_ok"), robot::Failure) << "disabled until a choice";
    // The group counts from 0 and inst_wahl from 1, so index 1 gives 2, the second installation,
    // F.
    robot::select(f, "RadioGroup1", 1);
    EXPECT_EQ(inst_wahl, 2);
    robot::click(f, "button_ok");
  });
  std::string proposed;
  robot::when("setupfrm", [&](ui::Form& f) {
    proposed = robot::text(f, "Edit1");
    robot::click(f, "k_esc");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(proposed, "F");
}

TEST_F(Setup, ThreeInstallationsMakeTheGroupHigher) {
  for (char lw : {'D', 'E', 'G'}) Installation(lw);
  robot::when("setupzeiglwsfrm", [](ui::Form& f) {
    // Two installations give 72 and three give 92, 20 more for the added line.
    EXPECT_EQ(robot::find(f, "RadioGroup1").bounds().height, 92);
    robot::select(f, "RadioGroup1", 2);
    EXPECT_EQ(inst_wahl, 3);
    robot::click(f, "button_ok");
  });
  robot::when("setupfrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "Edit1"), "G");
    robot::click(f, "k_esc");
  });
  EXPECT_EQ(Run(), 0);
}

// Each case ends with exit code 0, two messages and the closing window, which appears even though
// nothing was installed.
TEST_F(Setup, RejectedDriveLettersEndTheRunUntouched) {
  drive('D');
  struct Case {
    std::string typed;
    std::string first_message;
  };
  const std::string invalid = "Ung\xFCltige Laufwerkbezeichnung";
  const Case cases[] = {
      {"", invalid},
      {"1", invalid},
      {"\xE4", invalid},  // ä becomes Ä, which is above Z
      {"Q", invalid},     // no such drive
  };
  for (const auto& c : cases) {
    ui::headless::reset();
    // The guard takes its names in this process and refuses a start that finds them held, so every
    // case needs a fresh process state.
    platform::virtual_process::reset();
    robot::when("setupfrm", [&](ui::Form& f) {
      robot::replace_text(f, "Edit1", c.typed);
      robot::click(f, "k_ok");
    });
    EXPECT_EQ(Run(), 0) << c.typed;
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.first_message, "Installation abgebrochen"}))
        << c.typed;
    EXPECT_FALSE(exists("D:\\WWEIHERIXD")) << c.typed;
    // back() on an empty list is undefined, so the test stops here if no window was shown.
    ASSERT_FALSE(robot::shown().empty());
    EXPECT_EQ(robot::shown().back().name, "endebildfrm");
    EXPECT_EQ(robot::shown().back().caption,
              "Installationsprogramm f\xFCr WEIHERIX Das Weiherwerk");
  }
}

TEST_F(Setup, ALetterTypedAtOnceReplacesTheProposal) {
  // Right after the start the proposal "C" is selected: a typed "d" replaces it, and D is
  // the drive checked (too small here, so the run ends before writing anything).
  drive('D');
  // One byte less than 15,000,000, the 15 MB of the message counted in millions.
  platform::posix::set_free_bytes('D', 14999999);
  robot::when("setupfrm", [](ui::Form& f) {
    // Unlike replace_text, this relies on the selection the window itself has made. The field also
    // turns the letter into a capital.
    robot::type(f, "Edit1", "d");
    EXPECT_EQ(robot::text(f, "Edit1"), "D");
    robot::click(f, "k_ok");
  });
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front(),
            "Auf dem Laufwerk ist nicht gen\xFCgend Speicherplatz frei. WEIHERIX "
            "ben\xF6tigt mind. 15 MB");
  EXPECT_FALSE(platform::file_exists("D:\\WWEIHERIXD"));
}

// Here the whole list of messages is compared, so the reason must come first and the notice of the
// abort second, with nothing else between or after.
TEST_F(Setup, TooLittleSpaceIsReportedBeforeAnythingIsWritten) {
  drive('D');
  platform::posix::set_free_bytes('D', 14999999);
  robot::when("setupfrm", [](ui::Form& f) {
    robot::replace_text(f, "Edit1", "d");
    EXPECT_EQ(robot::text(f, "Edit1"), "D");
    robot::click(f, "k_ok");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Auf dem Laufwerk ist nicht gen\xFCgend Speicherplatz frei. WEIHERIX "
                         "ben\xF6tigt mind. 15 MB",
                         "Installation abgebrochen"}));
  EXPECT_FALSE(platform::file_exists("D:\\WWEIHERIXD"));
}

}  // namespace
