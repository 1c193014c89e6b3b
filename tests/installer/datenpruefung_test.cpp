// The data check after the program files: the initial set restored into an empty drive,
// older data converted, data too old refused.
#include "installer/datenpruefung.h"

#include <gtest/gtest.h>

#include "common/zustand.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/process_test.h"
#include "support/system_test.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
namespace robot = ui::robot;

namespace {

const std::string kStamm = "D:" + std::string(formats::kStammDatei);
const std::string kTeiche = "D:" + std::string(formats::kTeichDatei);
constexpr std::string_view kAktuell = formats::kDatenVersion;
constexpr std::string_view kVorgaenger = formats::kVorgaengerVersion;

std::string Teich(std::uint8_t code) {
  std::string satz(formats::kTeichSatzLaenge, 't');
  satz[0] = static_cast<char>(code);
  return satz;
}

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
    robot::always("umsetzroutfrm", [this](ui::Form& f) {
      EXPECT_EQ(f.color, ui::colors::kNavy);
      umgesetzt_ = true;
    });
  }

  std::vector<std::string> Boxes() {
    std::vector<std::string> b;
    for (const auto& m : ui::headless::message_boxes()) b.push_back(m.text);
    return b;
  }
  void Daten(std::string_view version, const std::string& teiche) {
    write_file(kStamm, support::stamm_satz(version));
    write_file(kTeiche, teiche);
  }

  // The initial data set in the backup folder on C:, where the restore looks for it.
  void Anfangssatz(const support::Satz& satz) {
    const std::string ordner = "C:" + std::string(formats::sich_ordner);
    ASSERT_TRUE(platform::create_folder(ordner));
    write_file(ordner + "\\" + formats::satz_name(0) + ".W01", satz.kopf);
    write_file(ordner + "\\" + formats::satz_name(0) + ".001", satz.daten);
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
  EXPECT_TRUE(stamm_fehlt);
  EXPECT_EQ(titel, text('U', 2300));
  EXPECT_EQ(infos_, std::vector<std::string>{text('T', 9609) + "  (9415)"});
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
  EXPECT_TRUE(read_file(kTeiche) == Teich(3));
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT"), "");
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
    umgesetzt_ = false;
    Daten(version, Teich(0) + Teich(1) + Teich(2) + Teich(255) + "tail");
    const std::uint32_t vorher = platform::test::ticks();
    daten_pruefen();
    EXPECT_TRUE(lauf_ok);
    EXPECT_TRUE(umgesetzt_);
    EXPECT_GE(platform::test::ticks() - vorher, 1000u) << "the work starts after a second";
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
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
}

TEST_F(Datenpruefung, DataOlderThan36AreRefusedUnchanged) {
  for (std::string_view version : {"3.5", "", "2.9"}) {
    SCOPED_TRACE(version);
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

TEST_F(Datenpruefung, APondFileThatCannotBeOpenedIsNotStamped) {
  Daten(kVorgaenger, Teich(7));
  platform::posix::inject_fault(platform::posix::FileOp::open, "teichdat.dat", 1, 32);
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("(Fehler 32)"), std::string::npos) << Boxes()[0];
  EXPECT_TRUE(read_file(kTeiche) == Teich(7));
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kVorgaenger));
}

TEST_F(Datenpruefung, AMissingPondFileOnlyGetsTheVersion) {
  write_file(kStamm, support::stamm_satz(kVorgaenger));
  daten_pruefen();
  EXPECT_TRUE(lauf_ok);
  EXPECT_TRUE(read_file(kStamm) == support::stamm_satz(kAktuell));
  EXPECT_EQ(read_file(kTeiche), "<missing>");
}

TEST_F(Datenpruefung, ACancelledRestoreEndsTheRun) {
  // No set anywhere: the restore asks for another drive, and the user gives up.
  support::answer_every_question("button_esc");
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  ASSERT_FALSE(infos_.empty());
  EXPECT_EQ(infos_.back(), text('T', 9609) + "  (9408)");
}

TEST_F(Datenpruefung, ASetWithoutMasterFileIsNotRestored) {
  Anfangssatz(support::satz_bauen({{"TEICHDAT.DAT", {Teich(3)}}}));
  daten_pruefen();
  EXPECT_FALSE(lauf_ok);
  EXPECT_FALSE(umgesetzt_);
  ASSERT_FALSE(infos_.empty());
  EXPECT_EQ(infos_.back(), text('T', 9609) + "  (9409)");
  EXPECT_EQ(read_file(kTeiche), "<missing>");
}

TEST_F(Datenpruefung, AnUnreadableMasterFileIsFatal) {
  Daten(kAktuell, "");
  platform::posix::inject_fault(platform::posix::FileOp::open, "stamm.dat", 2, 5);
  std::string label;
  robot::reset();
  support::answer_every("infofrm", [&](const support::Dialog& d) {
    label = d.text;
    return "button_ok";
  });
  EXPECT_THROW(daten_pruefen(), platform::test::ProcessEnded);
  EXPECT_EQ(label, text('E', 9603) + "    1:  5");
  EXPECT_EQ(stamm_satz.fehler_nr(), 1);
}

}  // namespace
