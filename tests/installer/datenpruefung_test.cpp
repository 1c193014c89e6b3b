// The data check after the program files: the initial set restored into an empty drive,
// older data converted, data too old refused.
#include "installer/datenpruefung.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/zustand.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "formats/umsetzung.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/system_test.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
namespace robot = ui::robot;

namespace {

// The names in formats carry no drive; the tests keep their data on D: and put it in front.
const std::string kStamm = "D:" + std::string(formats::kStammDatei);
const std::string kTeiche = "D:" + std::string(formats::kTeichDatei);
const std::string kProtokoll = "D:" + std::string(formats::kUmsetzProtokoll);
// The journal is built under this second name and renamed when complete, so that a run cut short
// can leave a half-written file only here.
const std::string kProtokollNeu = "D:" + std::string(formats::kUmsetzProtokollNeu);
constexpr std::string_view kAktuell = formats::kDatenVersion;
constexpr std::string_view kVorgaenger = formats::kVorgaengerVersion;

// One pond record: its code in the first byte, a constant filling behind it, so that a write
// beyond the code shows in a comparison.
std::string Teich(std::uint8_t code) {
  std::string satz(formats::kTeichSatzLaenge, 't');
  satz[0] = static_cast<char>(code);
  return satz;
}

// Each test runs on two fresh drives: D: holds the data folder, C: the set to restore from. infos_
// collects the texts of answered messages such as the result of a restore, while errors of the
// check itself appear in Boxes(). umgesetzt_ tells whether the conversion window was opened.
class Datenpruefung : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    drive('D');
    start_on('D');
    ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD\\TEICH"));
    oeffnungsmodus = 0;  // as the unpacker leaves it
    support::answer_every_message(&infos_);
    // The window opens only when a conversion is started, so this flag also proves that none took
    // place.
    robot::always("umsetzroutfrm", [this](ui::Form& f) {
      EXPECT_EQ(f.color, ui::colors::kNavy);
      umgesetzt_ = true;
    });
  }

  // Everything as at the start of a test, for one case of a table: empty drives.
  void NeuerLauf() {
    // The scripted answers have to be set up again after this, which is why the callers follow it
    // with answer_every_message.
    support::reset_all();
    // drive() gives the real folder behind the letter; it is deleted with all its files and set up
    // anew below.
    for (char letter : {'C', 'D'}) std::filesystem::remove_all(drive(letter));
    drive('C');
    drive('D');
    start_on('D');
    ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD\\TEICH"));
  }

  // The message boxes since the last reset of the headless interface. A test that runs the check
  // twice resets in between, or it would count the first run's box again.
  std::vector<std::string> Boxes() {
    std::vector<std::string> b;
    for (const auto& m : ui::headless::message_boxes()) b.push_back(m.text);
    return b;
  }
  void Daten(std::string_view version, const std::string& teiche) {
    // The version inside the master record alone decides whether the check converts, refuses or
    // leaves the data.
    write_file(kStamm, support::stamm_satz(version));
    write_file(kTeiche, teiche);
  }

  // The initial data set in the backup folder on C:, where the restore looks for it.
  void Anfangssatz(const support::Satz& satz) {
    const std::string ordner = "C:" + std::string(formats::sich_ordner);
    ASSERT_TRUE(platform::create_folder(ordner));
    // A set is a pair of files under number 0: .W01 holds the header, .001 the data blocks.
    write_file(ordner + "\\" + formats::satz_name(0) + ".W01", satz.kopf);
    write_file(ordner + "\\" + formats::satz_name(0) + ".001", satz.daten);
  }

  // Pond records with these codes (the rest of each record differs from record to
  // record), before and after the conversion, and the master record it must leave.
  static std::string Teiche(std::initializer_list<int> codes, bool umgesetzt) {
    std::string alle;
    int k = 0;
    for (int code : codes) {
      // The expected code comes from the same function the conversion uses; the test of version
      // 3.6 holds its results against fixed numbers.
      std::string satz = Teich(static_cast<std::uint8_t>(
          umgesetzt ? formats::umgesetzter_code(static_cast<std::uint8_t>(code)) : code));
      // The second byte numbers the records a, b, c and so on, so records that were swapped or
      // written to the wrong place are noticed even if their codes are equal.
      satz[1] = static_cast<char>('a' + k++);
      alle += satz;
    }
    return alle;
  }
  static std::string Umgesetzt(std::string_view version) {
    std::string satz = support::stamm_satz(version);
    // The version is a string with its length in front: 4 bytes are replaced, the length 3 and the
    // three characters. What stood behind them stays.
    satz.replace(formats::StammSatz::kVersion, 4, "\x03" + std::string(kAktuell));
    return satz;
  }
  // Every record lowered exactly once, "3.7", and no journal left behind.
  void ErwarteUmgesetzt(std::initializer_list<int> codes) {
    // Compared with == inside EXPECT_TRUE, so that a failure does not print whole binary records.
    EXPECT_TRUE(read_file(kTeiche) == Teiche(codes, true));
    // Holds only for data that began at kVorgaenger, since the expected master record is built
    // from that version.
    EXPECT_TRUE(read_file(kStamm) == Umgesetzt(kVorgaenger));
    EXPECT_FALSE(exists(kProtokoll));
    EXPECT_FALSE(exists(kProtokollNeu));
  }

  std::vector<std::string> infos_;
  bool umgesetzt_ = false;
};

TEST_F(Datenpruefung, AnEmptyDriveGetsTheInitialSet) {
  Anfangssatz(
      support::satz_bauen({{std::string(formats::stamm_datei), {support::stamm_satz(kAktuell)}},
                           {"TEICHDAT.DAT", {Teich(3)}},
                           {"CHRONIK.DAT", {}}}));
  std::string titel;
  robot::when("datensicherfrm", [&](ui::Form& f) { titel = f.caption(); });
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  // The flag tells what the check found at its start and stays set although the file has been
  // restored since.
  EXPECT_TRUE(stamm_fehlt);
  EXPECT_EQ(titel, text('U', 2300));
  // The number in brackets tells how the restore ended: 9415 here for success, 9408 when the user
  // gives up and 9409 for a set without a master file.
  EXPECT_EQ(infos_, std::vector<std::string>{text('T', 9609) + "  (9415)"});
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
  EXPECT_TRUE(read_file(kTeiche) == Teich(3));
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT"), "");
  // The restored set already has the current version, so no conversion follows the restore.
  EXPECT_FALSE(umgesetzt_);
}

TEST_F(Datenpruefung, CurrentDataStayAsTheyAre) {
  Daten(kAktuell, Teich(5));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_FALSE(umgesetzt_);
  EXPECT_TRUE(infos_.empty());
  EXPECT_TRUE(read_file(kTeiche) == Teich(5));
}

TEST_F(Datenpruefung, Version36IsConverted) {
  for (std::string_view version : {kVorgaenger, std::string_view("3.65")}) {
    SCOPED_TRACE(version);
    // Both rounds share one fixture without NeuerLauf, so the flag of the first must not count for
    // the second.
    umgesetzt_ = false;
    // "tail" is shorter than a record and has to stay as it is: only whole records are converted.
    Daten(version, Teich(0) + Teich(1) + Teich(2) + Teich(255) + "tail");
    const std::uint32_t vorher = platform::virtual_process::ticks();
    daten_pruefen();
    EXPECT_TRUE(lauf_ok);
    EXPECT_TRUE(umgesetzt_);
    EXPECT_GE(platform::virtual_process::ticks() - vorher, 1000u)
        << "the work starts after a second";
    // Codes 0 and 1 stay, 2 becomes 1 and 255 becomes 254.
    EXPECT_TRUE(read_file(kTeiche) == Teich(0) + Teich(1) + Teich(1) + Teich(254) + "tail");
    // Only the length byte and "3.7" are written; "3.65" leaves its "5" behind them.
    std::string erwartet = support::stamm_satz(version);
    erwartet.replace(formats::StammSatz::kVersion, 4, "\x03" + std::string(kAktuell));
    EXPECT_TRUE(read_file(kStamm) == erwartet);
  }
}

TEST_F(Datenpruefung, AnEmptyPondFileOnlyGetsTheVersion) {
  Daten(kVorgaenger, "");
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_EQ(read_file(kTeiche), "");
  // Both versions have three characters, so the stamped record equals one freshly built with the
  // new version.
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
}

TEST_F(Datenpruefung, DataOlderThan36AreRefusedUnchanged) {
  for (std::string_view version : {"3.5", "", "2.9"}) {
    SCOPED_TRACE(version);
    // Removes the box of the round before, so that Boxes() holds exactly one text each time.
    ui::headless::reset();
    support::answer_every_message();
    Daten(version, Teich(7));
    daten_pruefen();
    EXPECT_FALSE(lauf_ok);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"UPDATE auf Version 3.6 fehlt, bitte zuerst einspielen"});
    EXPECT_TRUE(read_file(kTeiche) == Teich(7));
    EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(version));
  }
}

// A pond file that is there but cannot be opened, even when the open says "not found",
// is neither converted nor passed over: the version stays.
TEST_F(Datenpruefung, APondFileThatCannotBeOpenedIsNotStamped) {
  for (int code : {32, 2}) {
    SCOPED_TRACE(code);
    NeuerLauf();
    infos_.clear();
    support::answer_every_message(&infos_);
    Daten(kVorgaenger, Teich(7));
    // The first open of the pond file fails with this code while the file itself stays on the
    // drive. Believing code 2 would treat the data like a missing pond file, and they would get
    // the new version without being converted.
    fault_drives::inject_fault(platform::posix::FileOp::open, "teichdat.dat", 1, code);
    daten_pruefen();
    EXPECT_FALSE(lauf_ok);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("(Fehler " + std::to_string(code) + ")"), std::string::npos)
        << Boxes()[0];
    EXPECT_TRUE(read_file(kTeiche) == Teich(7));
    EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
  }
}

// Only a data folder without a master file gets the initial set: one whose master file
// cannot be opened holds the user's data, which a restore would overwrite.
TEST_F(Datenpruefung, AMasterFileThatCannotBeOpenedIsNeverRestoredOver) {
  for (int code : {2, 3, 5, 32}) {
    SCOPED_TRACE(code);
    NeuerLauf();
    infos_.clear();
    support::answer_every_message(&infos_);
    // A complete set lies ready, so a restore would succeed if it were started: its pond record
    // has code 3, the user's has 7.
    Anfangssatz(support::satz_bauen(
        {{std::string(formats::stamm_datei), {support::stamm_satz(kAktuell)}},
         {"TEICHDAT.DAT", {Teich(3)}}}));
    Daten(kVorgaenger, Teich(7));
    fault_drives::inject_fault(platform::posix::FileOp::open, "stamm.dat", 1, code);
    daten_pruefen();
    EXPECT_FALSE(lauf_ok);
    EXPECT_TRUE(infos_.empty()) << "no restore";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("(Fehler " + std::to_string(code) + ")"), std::string::npos)
        << Boxes()[0];
    EXPECT_TRUE(read_file(kTeiche) == Teich(7));
    EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
  }
}

// The conversion decides by the version it reads itself; without it nothing changes.
TEST_F(Datenpruefung, AMasterRecordTheConversionCannotReadChangesNothing) {
  for (int code : {21, 100}) {
    SCOPED_TRACE(code);
    NeuerLauf();
    infos_.clear();
    support::answer_every_message(&infos_);
    Daten(kVorgaenger, Teiche({2, 3}, false));
    // The first read belongs to the check, the second to the conversion, which reads the version
    // again before it changes anything.
    fault_drives::inject_fault(platform::posix::FileOp::read, "stamm.dat", 2, code);
    daten_pruefen();
    EXPECT_FALSE(lauf_ok);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("(Fehler " + std::to_string(code) + ")"), std::string::npos)
        << Boxes()[0];
    EXPECT_TRUE(read_file(kTeiche) == Teiche({2, 3}, false));
    EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
  }
}

TEST_F(Datenpruefung, AMissingPondFileOnlyGetsTheVersion) {
  write_file(kStamm, support::stamm_satz(kVorgaenger));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
  // The conversion does not create a pond file; "<missing>" is what read_file gives for a file
  // that is not there.
  EXPECT_EQ(read_file(kTeiche), "<missing>");
}

TEST_F(Datenpruefung, TheConversionWindowCannotBeClosedBeforeItRan) {
  // Drops the handler of SetUp for this window as well, so the one below takes its place and
  // umgesetzt_ is not set in this test.
  robot::reset();
  support::answer_every_message(&infos_);
  robot::when("umsetzroutfrm", [](ui::Form& f) {
    EXPECT_FALSE(f.closable_by_user);
    EXPECT_FALSE(robot::close_window(f));
    robot::press(f, ui::keys::kEscape);
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
  });
  Daten(kVorgaenger, Teiche({0, 1, 2, 255}, false));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  // No action left over means the window did open and the attempts to close it were really made.
  EXPECT_EQ(robot::pending_actions(), 0u);
  ErwarteUmgesetzt({0, 1, 2, 255});
}

TEST_F(Datenpruefung, AFailedStepOfTheConversionIsReportedAndTheNextRunFinishesIt) {
  using platform::posix::FileOp;
  struct Case {
    FileOp op;
    const char* datei;
    int nth;
    int code;
  };
  // The master file is closed once by the check before the conversion closes it.
  const Case cases[] = {
      {FileOp::read, "teichdat.dat", 2, 21},     {FileOp::create, "teichdat.umn", 1, 5},
      {FileOp::write, "teichdat.umn", 1, 101},   {FileOp::flush, "teichdat.umn", 1, 21},
      {FileOp::close, "teichdat.umn", 1, 21},    {FileOp::rename, "teichdat.umn", 1, 5},
      {FileOp::write, "teichdat.dat", 1, 101},   {FileOp::write, "teichdat.dat", 3, 19},
      {FileOp::read, "teichdat.dat", 6, 21},     {FileOp::flush, "teichdat.dat", 1, 21},
      {FileOp::close, "teichdat.dat", 1, 21},
      {FileOp::write, "stamm.dat", 1, 101},      {FileOp::flush, "stamm.dat", 1, 21},
      {FileOp::close, "stamm.dat", 2, 21},
  };
  // The cases follow the order of the work: read the codes, write the journal and rename it, lower
  // the records, stamp the master file. A failure at any of these steps must leave a state from
  // which the next run can finish.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datei) + " operation " + std::to_string(static_cast<int>(c.op)) +
                 " #" + std::to_string(c.nth));
    NeuerLauf();
    support::answer_every_message();
    Daten(kVorgaenger, Teiche({0, 2, 3, 255}, false));
    fault_drives::inject_fault(c.op, c.datei, c.nth, c.code);
    daten_pruefen();
    EXPECT_FALSE(lauf_ok);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("(Fehler " + std::to_string(c.code) + ")"), std::string::npos)
        << Boxes()[0];
    // Nothing is ever lowered twice, and the version comes last.
    const std::string teiche = read_file(kTeiche);
    // After a failure each record has either its old code or the code lowered once. The 3 and the
    // 255 would betray a second lowering: 3 may become 2 but not 1, and 255 may become 254 but not
    // 253.
    for (std::size_t k = 0; k < 4; ++k) {
      const auto code = static_cast<std::uint8_t>(teiche[k * formats::kTeichSatzLaenge]);
      const auto alt = static_cast<std::uint8_t>(Teiche({0, 2, 3, 255}, false)[k * formats::kTeichSatzLaenge]);
      EXPECT_TRUE(code == alt || code == formats::umgesetzter_code(alt)) << k;
    }
    // Past its write the master record may be stamped; the journal then goes next time.
    if (c.op == FileOp::write || std::string(c.datei) != "stamm.dat") {
      // A failure before the stamp is written must leave the old version, or the next run would
      // take half-converted data for finished ones.
      EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
    }

    // The second run works on the files just as the failure left them; only the fault and the
    // recorded boxes are removed. No answers are scripted for it, since it must finish without a
    // message.
    fault_drives::clear_faults();
    ui::headless::reset();
    daten_pruefen();
    EXPECT_TRUE(lauf_ok);
    EXPECT_TRUE(Boxes().empty());
    ErwarteUmgesetzt({0, 2, 3, 255});
  }
}

TEST_F(Datenpruefung, StoppedAtAnyFileOperationTheNextRunsLowerEveryRecordOnce) {
  // The first run stops at operation n, the second at operation m of its own (0: it runs
  // through), a third finishes what is left.
  auto lauf = [](int stop) {
    // Runs the check up to file operation `stop` and returns whether it was cut off there; 0 sets
    // no stop.
    fault_drives::stop_at_operation(stop);
    try {
      daten_pruefen();
    } catch (const fault_drives::Stopped&) {
      // Taken back on both ways out, so that no stop is left armed for the files written and read
      // by the test itself.
      fault_drives::stop_at_operation(0);
      return true;
    }
    fault_drives::stop_at_operation(0);
    return false;
  };
  int laeufe = 0;
  // The number of file operations need not be known: n grows until a first run gets through
  // without being stopped.
  for (int n = 1;; ++n) {
    bool weiter = false;
    // Every pair (n, m) starts from fresh data, so the first run is repeated up to the same
    // operation n each time.
    for (int m = 0;; ++m) {
      SCOPED_TRACE("stopped at operation " + std::to_string(n) + ", then " + std::to_string(m));
      NeuerLauf();
      support::answer_every_message(&infos_);
      Daten(kVorgaenger, Teiche({0, 2, 255}, false));
      // The first run got through, so n lies beyond its last operation. This happens at m = 0,
      // leaves `weiter` false and ends the outer loop too.
      if (!lauf(n)) break;
      weiter = true;
      const bool zweimal = lauf(m);
      // Only a second run that was stopped needs a third; that one has no stop and must finish the
      // work.
      if (zweimal) lauf(0);
      ++laeufe;
      EXPECT_TRUE(lauf_ok);
      EXPECT_TRUE(ui::headless::message_boxes().empty());
      ErwarteUmgesetzt({0, 2, 255});
      // With m beyond the last operation of the second run, larger values would only repeat this
      // case. m = 0 also runs through but is the first case, not the last.
      if (!zweimal && m > 0) break;
      // Ends at the first pair that fails; its trace names both operations.
      if (HasFailure()) return;
    }
    if (!weiter) break;
  }
  // Without this the test would also pass if no stop ever took effect.
  EXPECT_GT(laeufe, 0);
}

TEST_F(Datenpruefung, AJournalThatBelongsToNoConversionIsRemovedOrPassedOver) {
  formats::UmsetzProtokoll fremd;
  // None of the ponds has code 9, and the checksum matches neither set of data below, so any use
  // of this journal would show in the result.
  fremd.codes = {9, 9, 9};
  fremd.teich_pruefsumme = 1;
  // Converted data with the journal of their conversion still there: it goes.
  write_file(kProtokoll, fremd.encode());
  write_file(kProtokollNeu, "halb");
  Daten(kAktuell, Teiche({5, 1, 2}, false));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_FALSE(umgesetzt_);
  EXPECT_FALSE(exists(kProtokoll));
  EXPECT_FALSE(exists(kProtokollNeu));
  // With the current version the codes stay untouched: 5 is not lowered, whatever the journal
  // says.
  EXPECT_TRUE(read_file(kTeiche) == Teiche({5, 1, 2}, false));

  // A journal of other pond data (the same number of records): these are converted from
  // their own codes.
  write_file(kProtokoll, fremd.encode());
  // Three records here and three codes in the journal: the count cannot tell them apart, only the
  // checksum can.
  Daten(kVorgaenger, Teiche({5, 1, 2}, false));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_TRUE(umgesetzt_);
  // The result comes from 5, 1 and 2; taken from the journal, all three records would have the
  // code that follows from 9.
  ErwarteUmgesetzt({5, 1, 2});
}

TEST_F(Datenpruefung, ARestoreRemovesAnOldJournal) {
  Anfangssatz(
      support::satz_bauen({{std::string(formats::stamm_datei), {support::stamm_satz(kAktuell)}},
                           {"TEICHDAT.DAT", {Teich(3)}}}));
  // A journal left from earlier data, with another code than the record in the set. It describes
  // ponds that the restore replaces, so it must not outlive them.
  formats::UmsetzProtokoll alt;
  alt.codes = {4};
  write_file(kProtokoll, alt.encode());
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_FALSE(exists(kProtokoll));
  EXPECT_TRUE(read_file(kTeiche) == Teich(3));
}

TEST_F(Datenpruefung, ADamagedJournalStopsTheConversionUnchanged) {
  formats::UmsetzProtokoll p;
  p.codes = {5, 1, 2};
  std::string kaputt = p.encode();
  // One changed byte at the end is enough for the journal to be rejected.
  kaputt.back() = '\x07';
  write_file(kProtokoll, kaputt);
  Daten(kVorgaenger, Teiche({5, 1, 2}, false));
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Umsetzungsprotokoll"), std::string::npos) << Boxes()[0];
  // Unlike a journal of other data, a damaged one is not passed over: it may belong to a
  // conversion cut short, and the codes in the pond file could already be partly lowered.
  EXPECT_TRUE(read_file(kTeiche) == Teiche({5, 1, 2}, false));
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
  // The damaged journal is kept, so another run stops in the same way instead of converting.
  EXPECT_TRUE(read_file(kProtokoll) == kaputt);
}

TEST_F(Datenpruefung, ACancelledRestoreEndsTheRun) {
  // No set anywhere: the restore asks for another drive, and the user gives up.
  support::answer_every_question("button_esc");
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  ASSERT_FALSE(infos_.empty());
  // The last text counts, as other messages may come before the result.
  EXPECT_EQ(infos_.back(), text('T', 9609) + "  (9408)");
}

TEST_F(Datenpruefung, ASetWithoutMasterFileIsNotRestored) {
  Anfangssatz(support::satz_bauen({{"TEICHDAT.DAT", {Teich(3)}}}));
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  EXPECT_FALSE(umgesetzt_);
  ASSERT_FALSE(infos_.empty());
  EXPECT_EQ(infos_.back(), text('T', 9609) + "  (9409)");
  // The set is refused before any of its files is written, although its pond file could be
  // restored.
  EXPECT_EQ(read_file(kTeiche), "<missing>");
}

TEST_F(Datenpruefung, AnUnreadableMasterFileIsFatal) {
  Daten(kAktuell, "");
  // The check's first open of the master file succeeds and the next one fails, so the error arises
  // after the file was already found good.
  fault_drives::inject_fault(platform::posix::FileOp::open, "stamm.dat", 2, 5);
  std::string label;
  // The general answer from SetUp has to go, so that the handler below gets the dialog and can
  // keep its text.
  robot::reset();
  support::answer_every("infofrm", [&](const support::Dialog& d) {
    label = d.text;
    return "button_ok";
  });
  // The end of the program arrives here as an exception, so the test can go on and look at what
  // was shown.
  EXPECT_THROW(daten_pruefen(), platform::virtual_process::ProcessEnded);
  EXPECT_EQ(label, text('E', 9603) + "    1:  5");
  EXPECT_EQ(stamm_satz.fehler_nr(), 1);
}

}  // namespace
