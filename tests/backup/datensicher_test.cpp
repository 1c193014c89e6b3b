// Save and restore runs with every message of their flows; the user's part is played by
// the robot, faults come from the posix drives.
#include "backup/datensicher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "backup/datensicherlw.h"
#include "backup/sicherung.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/sicherung.h"
#include "medium/backup_sets.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/outcome_text.h"
#include "support/system_test.h"
#include "text/cp1252.h"
#include "ui/form.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"
#include "ui/string_grid.h"

using namespace weiherix;
using namespace cp1252::literals;
namespace robot = ui::robot;
using Bytes = std::string;

namespace {

constexpr const char* kSatzOrdner = "D:\\WSICH-WEIHERIXD";
constexpr const char* kSatzKopf = "D:\\WSICH-WEIHERIXD\\TEI00001.W01";
constexpr const char* kSatzDaten = "D:\\WSICH-WEIHERIXD\\TEI00001.001";
constexpr const char* kSatzSummen = "D:\\WSICH-WEIHERIXD\\TEI00001.SUM";

// One dialog as it was shown, copied because the dialog is gone when the checks run. titel must
// end with the message number in parentheses, which Nummern cuts out.
struct Meldung {
  std::string fenster;  // infofrm or fragefrm
  std::string titel;
  std::string text;
  bool abbruch = false;  // the cancel button was enabled
};

class Datensicherung : public support::SystemTest {
 public:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    drive('D');
    start_on('C');
    ASSERT_TRUE(platform::create_folder("C:\\WWEIHERIXD\\TEICH"));
    // Every data file with one record of its length; STAMM.DAT with some content.
    for (const auto& d : formats::datei_tabelle) {
      if (d.name.empty()) continue;
      Bytes satz(d.satzlaenge, '\0');
      satz[0] = 'x';
      Datei(std::string(d.name), {satz});
    }
  }

  // Writes the records back to back without separators, so the file's size is the sum of their
  // lengths: 300 records of 45 bytes make 13500. An empty list gives a file without records.
  void Datei(const std::string& name, const std::vector<Bytes>& saetze) {
    std::string alles;
    for (const auto& s : saetze) alles += s;
    write_file("C:\\WWEIHERIXD\\TEICH\\" + name, alles);
  }

  // Answers every message with OK (or, for the numbers in `abbrechen`, with cancel) and
  // every question with `ja`; records what was shown.
  void Antworten(bool ja = false, std::vector<std::string> abbrechen = {}) {
    // The list of numbers is captured by value because the answers are used after this method has
    // returned; through this they also need the fixture to be alive.
    support::answer_every("infofrm", [this, abbrechen](const support::Dialog& d) {
      Aufzeichnen(d);
      for (const auto& n : abbrechen) {
        if (d.caption.find("(" + n + ")") != std::string::npos) return "button_esc";
      }
      return "button_ok";
    });
    support::answer_every("fragefrm", [this, ja](const support::Dialog& d) {
      Aufzeichnen(d);
      return ja ? "button_ja" : "button_nein";
    });
  }
  void Aufzeichnen(const support::Dialog& d) {
    meldungen_.push_back({d.window, d.caption, d.text, d.cancel_enabled});
  }

  // The numbers of the messages shown, in order ("I9410", "E9404", "F9910").
  std::vector<std::string> Nummern() const {
    std::vector<std::string> n;
    for (const auto& m : meldungen_) {
      // For a title "X (9410)" of 8 characters auf is 2, and 8 - 2 - 2 = 4 characters from
      // position 3 give 9410; the last 2 accounts for both parentheses.
      const auto auf = m.titel.rfind('(');
      const std::string nummer = m.titel.substr(auf + 1, m.titel.size() - auf - 2);
      char art = 'I';
      if (m.fenster == "fragefrm") art = 'F';
      if (m.titel.starts_with(text('T', 9602))) art = 'E';
      n.push_back(art + nummer);
    }
    return n;
  }

  static std::string Mit(char art, std::uint16_t nummer, const std::string& param) {
    std::string t = text(art, nummer);
    // A message without $$$ makes find return npos and replace throw std::out_of_range, so a wrong
    // number fails the test instead of comparing an unfilled text.
    t.replace(t.find("$$$"), 3, param);
    return t;
  }

  // Grows over the runs of a test, so it has to be cleared between two runs whose numbers are
  // compared separately.
  std::vector<Meldung> meldungen_;
};

TEST_F(Datensicherung, SaveAndRestoreRoundTrip) {
  Bytes protkopf(254, 'p');  // a header record: only its first 14 bytes are kept
  Datei("PROTDAT.DAT", {protkopf, protkopf});
  std::vector<Bytes> fische;
  for (int i = 0; i < 300; ++i) fische.push_back(Bytes(45, static_cast<char>('a' + i % 26)));
  Datei("FISCH.DAT", fische);
  Antworten();
  robot::when("datensicherfrm", [](ui::Form& f) { EXPECT_EQ(f.caption(), text('U', 2300)); });

  EXPECT_FALSE(datensicherung(2300, true, false, 'D'));
  EXPECT_TRUE(lauf_ok);
  ASSERT_EQ(Nummern(), std::vector<std::string>{"I9410"});
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9410, "1 auf Laufwerk D im Ordner WSICH-WEIHERIXD"));
  EXPECT_NE(read_file("D:\\WSICH-WEIHERIXD\\TEI00001.W01"), "<missing>");
  formats::Tsichstand stand = formats::Tsichstand::decode(
      support::satz_bytes<formats::kSichstandGroesse>(read_file("C:\\WWEIHERIXD\\ss.dat")));
  EXPECT_EQ(stand.zaehler, 1);

  const std::string fische_vorher = read_file("C:\\WWEIHERIXD\\TEICH\\FISCH.DAT");
  Datei("FISCH.DAT", {});
  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT"));
  meldungen_.clear();
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  EXPECT_TRUE(lauf_ok);
  ASSERT_EQ(Nummern(), std::vector<std::string>{"I9415"});
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9415, "1 von Laufwerk D"));
  EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\FISCH.DAT"), fische_vorher);
  Bytes protkopf_zurueck = protkopf;
  std::fill(protkopf_zurueck.begin() + 14, protkopf_zurueck.end(), '\0');
  EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\PROTDAT.DAT"), protkopf_zurueck + protkopf);
  EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT").size(), 11770u);
  EXPECT_EQ(oeffnungsmodus, 2);

  // The set's checksum list names every file as it came back, the header record too.
  const formats::ChecksumListRead liste = formats::decode_checksum_list(read_file(kSatzSummen));
  ASSERT_TRUE(liste.list) << (liste.error() ? liste.error()->text : "");
  ASSERT_EQ(liste.list->entries.size(), 24u);
  for (const formats::ChecksumEntry& e : liste.list->entries) {
    const std::string datei = read_file("C:\\WWEIHERIXD\\TEICH\\" + e.name);
    EXPECT_EQ(e.eintrag, 0) << e.name;
    EXPECT_EQ(e.length, datei.size()) << e.name;
    EXPECT_EQ(e.sum, formats::checksum_of(formats::as_bytes(datei))) << e.name;
  }
}

TEST_F(Datensicherung, TheToolWritesTheSameSetAsTheSetup) {
  Bytes protkopf(254, 'p');
  Datei("PROTDAT.DAT", {protkopf, protkopf});
  Datei("FISCH.DAT", std::vector<Bytes>(500, Bytes(45, 'f')));
  Antworten();
  ASSERT_FALSE(datensicherung(2300, true, false, 'D'));

  const std::string werkzeug = drive('W');
  const medium::SavedSet saved =
      medium::save_set({.number = 1,
                        .data = platform::posix::host_path("C:\\WWEIHERIXD\\TEICH"),
                        .backup = werkzeug});
  ASSERT_TRUE(saved.ok()) << support::problem_text(saved);
  for (const char* endung : {".001", ".W01", ".SUM"}) {
    const std::string satz = read_file(std::string("D:\\WSICH-WEIHERIXD\\TEI00001") + endung);
    EXPECT_NE(satz, "<missing>") << endung;
    EXPECT_TRUE(satz == read_file(std::string("W:\\TEI00001") + endung)) << endung;
  }
}

TEST_F(Datensicherung, AMissingMasterFileRefusesTheSave) {
  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT"));
  Antworten();
  EXPECT_TRUE(datensicherung(2300, true, false, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"E9404", "I9406"}));
  EXPECT_EQ(meldungen_[0].text, Mit('E', 9404, "STAMM.DAT"));
  EXPECT_EQ(read_file("D:\\WSICH-WEIHERIXD\\TEI00001.W01"), "<missing>");
  EXPECT_EQ(read_file("D:\\WSICH-WEIHERIXD\\TEI00001.001"), "<missing>");
  EXPECT_TRUE(sicherung_abgebrochen);
}

TEST_F(Datensicherung, AMissingOptionalFileIsCreatedEmpty) {
  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT"));
  Antworten();
  EXPECT_FALSE(datensicherung(2300, true, false, 'D'));
  EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT"), "");
  const std::string kopf = read_file("D:\\WSICH-WEIHERIXD\\TEI00001.W01");
  const auto k = formats::Tsichkopf::decode(support::satz_bytes<formats::kSichkopfGroesse>(kopf));
  // The empty file still takes its place in the header: 24 entries, with CHRONIK.DAT as the tenth
  // (index 9) and no blocks. The stored path has no drive letter.
  EXPECT_EQ(k.anzahl, 24);
  EXPECT_EQ(k.eintrag[9].pfad.view(), "\\WWEIHERIXD\\TEICH\\CHRONIK.DAT");
  EXPECT_EQ(k.eintrag[9].bloecke, 0);
}

TEST_F(Datensicherung, AFailedBlockWriteRemovesTheRunsFiles) {
  fault_drives::inject_fault(platform::posix::FileOp::write, "TEI00001.001", 1, 101);
  Antworten();
  EXPECT_TRUE(datensicherung(2300, true, false, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9405", "I9406"}));
  EXPECT_FALSE(meldungen_[0].abbruch);
  EXPECT_EQ(read_file("D:\\WSICH-WEIHERIXD\\TEI00001.001"), "<missing>");
  EXPECT_EQ(read_file("D:\\WSICH-WEIHERIXD\\TEI00001.W01"), "<missing>");
}

// A save whose checksum list or header cannot be written fails, and no file of the set
// stays behind: neither a set that could not prove its contents nor a list without a set.
TEST_F(Datensicherung, AFailedListOrHeaderRemovesTheRunsFiles) {
  const struct {
    platform::posix::FileOp op;
    const char* datei;
    int code;
  } kFaelle[] = {{platform::posix::FileOp::write, "TEI00001.SUM", 101},
                 {platform::posix::FileOp::create, "TEI00001.SUM", 5},
                 {platform::posix::FileOp::write, "TEI00001.W01", 101}};
  for (const auto& f : kFaelle) {
    SCOPED_TRACE(f.datei);
    fresh();
    meldungen_.clear();
    fault_drives::inject_fault(f.op, f.datei, 1, f.code);
    Antworten();
    EXPECT_TRUE(datensicherung(2300, true, false, 'D'));
    EXPECT_EQ(Nummern(), std::vector<std::string>{"I9406"});
    std::vector<platform::DirEntry> dateien;
    platform::find_entries("D:\\WSICH-WEIHERIXD\\*.*", 0, dateien);
    EXPECT_EQ(dateien.size(), 0u) << dateien.front().name;
  }
}

// A save is reported only when the set holds every record and the counter keeps its
// number: a set the counter forgot would be overwritten by the next save.
TEST_F(Datensicherung, ASaveWithoutEveryRecordOrItsNumberKeptFails) {
  struct Fall {
    const char* was;
    platform::posix::FileOp op;
    const char* pfad;
    int nth;
    int code;
  };
  using platform::posix::FileOp;
  const Fall faelle[] = {
      {"a read short before the last record", FileOp::read, "STAMM.DAT", 1, 100},
      {"a read error in a later file", FileOp::read, "FISCH.DAT", 1, 21},
      {"no counter file can be made", FileOp::create, "ss.dat", 1, 5},
      {"the counter file cannot be opened", FileOp::open, "ss.dat", 2, 32},
      {"the new count cannot be written", FileOp::write, "ss.dat", 2, 21},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Datei("FISCH.DAT", std::vector<Bytes>(3, Bytes(45, 'f')));
    fault_drives::inject_fault(f.op, f.pfad, f.nth, f.code);
    Antworten();
    EXPECT_TRUE(datensicherung(2300, true, false, 'D'));
    ASSERT_FALSE(Nummern().empty());
    EXPECT_EQ(Nummern().back(), "I9406");
    EXPECT_EQ(read_file(kSatzKopf), "<missing>");
    EXPECT_EQ(read_file(kSatzDaten), "<missing>");
  }
}

TEST_F(Datensicherung, TheCounterGoesFrom9998ToSet9999AndThenOne) {
  // Counter 9998 leads to set number 9999, padded to five digits in the name TEI09999. The message
  // of the same run already shows 1.
  formats::Tsichstand stand{9998, {}};
  std::array<std::uint8_t, formats::kSichstandGroesse> satz;
  stand.encode(satz);
  write_file("C:\\WWEIHERIXD\\ss.dat", std::string(satz.begin(), satz.end()));
  Antworten();
  EXPECT_FALSE(datensicherung(2300, true, false, 'D'));
  EXPECT_NE(read_file("D:\\WSICH-WEIHERIXD\\TEI09999.W01"), "<missing>");
  EXPECT_EQ(meldungen_.back().text, Mit('I', 9410, "1 auf Laufwerk D im Ordner WSICH-WEIHERIXD"));
}

TEST_F(Datensicherung, ACounterWithoutASetNameAfterItStopsTheSave) {
  // The last counter that still names a set (65534 gives TEI65535) and the first three
  // that do not: below zero, at the top, and where adding one would overflow.
  for (const std::int32_t zaehler : {65534, -1, 65535, 2147483647}) {
    SCOPED_TRACE(zaehler);
    meldungen_.clear();
    const std::size_t boxen = ui::headless::message_boxes().size();
    formats::Tsichstand stand{zaehler, {}};
    std::array<std::uint8_t, formats::kSichstandGroesse> satz;
    stand.encode(satz);
    write_file("C:\\WWEIHERIXD\\ss.dat", std::string(satz.begin(), satz.end()));
    Antworten();
    const bool abgebrochen = datensicherung(2300, true, false, 'D');
    if (zaehler == 65534) {
      EXPECT_FALSE(abgebrochen);
      EXPECT_NE(read_file("D:\\WSICH-WEIHERIXD\\TEI65535.W01"), "<missing>");
      for (const char* endung : {".W01", ".001", ".SUM"}) {
        ASSERT_TRUE(platform::delete_file(std::string("D:\\WSICH-WEIHERIXD\\TEI65535") + endung));
      }
      continue;
    }
    EXPECT_TRUE(abgebrochen);
    EXPECT_EQ(Nummern(), std::vector<std::string>{"I9406"});
    ASSERT_EQ(ui::headless::message_boxes().size(), boxen + 1);
    EXPECT_EQ(ui::headless::message_boxes().back().text,
              std::string("Der Sicherungszähler in \\WWEIHERIXD\\ss.dat steht auf "_cp) +
                  std::to_string(zaehler) +
                  std::string("; es kann keine weitere Datensicherung angelegt werden."_cp));
    EXPECT_EQ(read_file("C:\\WWEIHERIXD\\ss.dat"), std::string(satz.begin(), satz.end()));
    std::vector<platform::DirEntry> dateien;
    platform::find_entries("D:\\WSICH-WEIHERIXD\\*.*", 0, dateien);
    EXPECT_EQ(dateien.size(), 0u) << "nothing written";
  }
}

TEST_F(Datensicherung, AFileTooLargeForASetFailsTheSave) {
  // CHRONIK.DAT with 65536 records, each with a last byte that is not zero, so that no two
  // records share a block: one block more than a header entry counts. The file is sparse, in
  // memory where the host has a memory file system (removing a sparse file of 1 GB from a
  // disk can take a minute), and the set data file leads to /dev/null.
  constexpr std::uint64_t kSaetze = formats::kMaxBloecke + 1;
  const std::uint16_t laenge = formats::datei_tabelle[9].satzlaenge;
  ASSERT_EQ(formats::datei_tabelle[9].name, "CHRONIK.DAT");
  const std::string chronik_pfad = platform::posix::host_path("C:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT");
  std::filesystem::path quelle = chronik_pfad;
  if (std::filesystem::is_directory("/dev/shm")) {
    quelle = "/dev/shm/wx_chronik_" + std::to_string(getpid());
    std::filesystem::remove(chronik_pfad);
    std::filesystem::create_symlink(quelle, chronik_pfad);
  }
  // Removes the file however the test is left, also by a failed ASSERT, which returns early. A
  // file in /dev/shm lies outside the test's drives.
  struct Weg {
    std::filesystem::path p;
    ~Weg() { std::filesystem::remove(p); }
  } weg{quelle};
  {
    std::fstream chronik(quelle, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    // The last byte of each record: stored whole, found at once by the encoder.
    for (std::uint64_t r = 1; r <= kSaetze; ++r) {
      // Record r, counted from 1, ends at r * laenge - 1: with a length of 100, the last byte of
      // record 2 is at 199. The gaps stay unwritten and read as zeros.
      chronik.seekp(static_cast<std::streamoff>(r * laenge - 1));
      chronik.put('c');
    }
  }
  ASSERT_TRUE(platform::create_folder(kSatzOrdner));
  std::filesystem::create_symlink("/dev/null", platform::posix::host_path(kSatzDaten));
  Antworten();
  EXPECT_TRUE(datensicherung(2300, true, false, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9405", "I9406"}));
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::symlink_status(platform::posix::host_path(kSatzDaten))));
  EXPECT_EQ(read_file(kSatzKopf), "<missing>");
}

TEST_F(Datensicherung, TheDivisorCountsRecords) {
  // 23 files of one record and FISCH.DAT with 227: 250 records, two per percent.
  Datei("FISCH.DAT", std::vector<Bytes>(227, Bytes(45, 'f')));
  Antworten();
  EXPECT_FALSE(datensicherung(2300, true, false, 'D'));
  const std::string kopf = read_file("D:\\WSICH-WEIHERIXD\\TEI00001.W01");
  EXPECT_EQ(formats::Tsichkopf::decode(support::satz_bytes<formats::kSichkopfGroesse>(kopf)).teiler,
            2);
}

TEST_F(Datensicherung, AMissingDriveAsksAndCanTakeAnother) {
  // Drive Q does not exist: note 9403 and question 9910; "yes" leads to the drive dialog.
  Antworten(true);
  robot::when("datensicherlwfrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "Edit1"), "") << "a save proposes nothing";
    robot::type(f, "Edit1", "d");
    robot::click(f, "ok");
  });
  EXPECT_FALSE(datensicherung(2300, true, false, 'Q'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9403", "F9910", "I9410"}));
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9403, "Q"));
  EXPECT_EQ(sich_lw, 'D');
}

TEST_F(Datensicherung, ATypedLetterReplacesTheProposedDrive) {
  // One backup folder, on D: a restore proposes D. The field takes one character, yet a
  // typed letter replaces the proposal, and again after the wrong letter's error 9406.
  ASSERT_TRUE(platform::create_folder(kSatzOrdner));
  Antworten();
  sich_modus = false;
  robot::when("datensicherlwfrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "Edit1"), "D");
    // 1 is no drive letter: the error appears, the dialog stays open and keeps the 1, and the same
    // form goes on to take f.
    robot::type(f, "Edit1", "1");
    robot::click(f, "ok");
    EXPECT_EQ(robot::text(f, "Edit1"), "1");
    robot::type(f, "Edit1", "f");
    robot::click(f, "ok");
  });
  sicherungslaufwerk_waehlen();
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"E9406"}));
  EXPECT_NE(taste, 27);
  // The dialog checks the letter and not the drive: the fixture sets up C and D, and F is taken
  // all the same.
  EXPECT_EQ(sich_lw, 'F');
}

TEST_F(Datensicherung, CancelAfterAWrongLetterStillCancels) {
  // The error of the wrong letter is answered with OK; Abbrechen (or Escape) afterwards
  // is a cancel all the same, not the key that closed the error.
  ASSERT_TRUE(platform::create_folder(kSatzOrdner));
  Antworten();
  sich_modus = false;
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Abbrechen");
    robot::when("datensicherlwfrm", [escape](ui::Form& f) {
      robot::type(f, "Edit1", "1");
      robot::click(f, "ok");
      robot::type(f, "Edit1", "f");
      if (escape) {
        robot::press(f, ui::keys::kEscape);
      } else {
        robot::click(f, "abbrechen");
      }
    });
    sicherungslaufwerk_waehlen();
    EXPECT_EQ(taste, 27);
  }
}

TEST_F(Datensicherung, NoTriesTheSameDriveAgainAndCancelStops) {
  // Answers the first note alone; the second 9403 falls to Antworten, which cancels it. The note
  // is recorded by hand, since Aufzeichnen takes a support::Dialog and not a form.
  robot::when("infofrm", [this](ui::Form& f) {  // the first note is answered with OK
    meldungen_.push_back({"infofrm", f.caption(), "", true});
    robot::click(f, "button_ok");
  });
  Antworten(false, {"9403"});
  EXPECT_TRUE(datensicherung(2300, true, false, 'Q'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9403", "F9910", "I9403", "I9406"}));
}

TEST_F(Datensicherung, AWriteProtectedDiskWithoutCancelIsTriedUntilFree) {
  fault_drives::inject_fault(platform::posix::FileOp::create, "D:\\XXX", 1, 19);
  Antworten();
  EXPECT_FALSE(datensicherung(2300, true, true, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9404", "I9410"}));
  EXPECT_FALSE(meldungen_[0].abbruch);
}

// The name of the probe is already taken, in small letters, by a file of the user. That file must
// keep its content, and no xxx1 may stay on the drive.
TEST_F(Datensicherung, TheProbeNeverLosesAFileOfTheUser) {
  write_file("D:\\xxx", "mine");
  Antworten();
  EXPECT_FALSE(datensicherung(2300, true, false, 'D'));
  EXPECT_EQ(read_file("D:\\xxx"), "mine");
  EXPECT_EQ(read_file("D:\\xxx1"), "<missing>");
}

// Starts each restore test from a sound set 1 on D:, made by a real save. The data files on C: are
// still there, so a test that wants to see a file restored must first change or delete it.
class Einlesen : public Datensicherung {
 public:
  void SetUp() override {
    Datensicherung::SetUp();
    Antworten();
    ASSERT_FALSE(datensicherung(2300, true, false, 'D'));
    meldungen_.clear();
  }
  // Changes the set's header entry 1 and/or its data file.
  void Kopf(const std::function<void(formats::Tsichkopf&)>& aendern) {
    // Decoding and encoding the whole header changes single fields and keeps its layout; damage
    // that the header type cannot express goes through Ueberschreiben.
    auto kopf = support::satz_bytes<formats::kSichkopfGroesse>(read_file(kSatzKopf));
    auto k = formats::Tsichkopf::decode(kopf);
    aendern(k);
    k.encode(kopf);
    write_file(kSatzKopf, std::string(kopf.begin(), kopf.end()));
  }
  // Overwrites bytes of a file from `offset` on.
  void Ueberschreiben(const std::string& pfad, std::size_t offset, const std::string& bytes) {
    std::string datei = read_file(pfad);
    datei.replace(offset, bytes.size(), bytes);
    write_file(pfad, datei);
  }
  void Anhaengen(const std::string& pfad, const std::string& bytes) {
    write_file(pfad, read_file(pfad) + bytes);
  }
  void Kuerzen(const std::string& pfad, std::size_t um) {
    const std::string datei = read_file(pfad);
    // um must not exceed the file's size: the unsigned difference would wrap, and substr would
    // return the whole file uncut.
    write_file(pfad, datei.substr(0, datei.size() - um));
  }
};

TEST_F(Einlesen, WithoutCounterFileTheInstallerIsNotAsked) {
  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\ss.dat"));
  // With the master file marked as missing, the restore goes ahead without note 9407; the second
  // half clears the mark and expects the note.
  stamm_fehlt = true;
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(Nummern(), std::vector<std::string>{"I9415"});
  EXPECT_NE(read_file("C:\\WWEIHERIXD\\ss.dat"), "<missing>");

  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\ss.dat"));
  stamm_fehlt = false;
  meldungen_.clear();
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9407", "I9415"}));
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9407, "D"));
}

// The sets may lie on a CD or a write-protected disk: the restore only reads its drive.
TEST_F(Einlesen, TheRestoreWritesNothingOnItsDrive) {
  fault_drives::record_operations(true);
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  fault_drives::record_operations(false);
  for (const fault_drives::Operation& o : fault_drives::recorded_operations()) {
    const bool schreibt =
        o.op != platform::posix::FileOp::open && o.op != platform::posix::FileOp::read &&
        o.op != platform::posix::FileOp::seek && o.op != platform::posix::FileOp::close &&
        o.op != platform::posix::FileOp::search && o.op != platform::posix::FileOp::exists &&
        o.op != platform::posix::FileOp::free_bytes &&
        o.op != platform::posix::FileOp::current_dir && o.op != platform::posix::FileOp::change_dir;
    EXPECT_FALSE(schreibt && o.path.starts_with("D:")) << o.ordinal << ": " << o.path;
  }
  EXPECT_EQ(read_file("D:\\xxx"), "<missing>");
}

TEST_F(Einlesen, CancelIsReportedAsCancelled) {
  ASSERT_TRUE(platform::delete_file("C:\\WWEIHERIXD\\ss.dat"));
  // Drops the answers installed by SetUp, so that the new ones with a cancel take their place.
  robot::reset();
  Antworten(false, {"9407"});
  EXPECT_TRUE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9407", "I9408"}));
}

TEST_F(Einlesen, AnEmptyFolderAsksForAnotherDrive) {
  drive('E');
  ASSERT_TRUE(platform::create_folder("E:\\WSICH-WEIHERIXD"));
  robot::reset();
  Antworten(false, {"9910"});
  EXPECT_TRUE(datensicherung(2300, false, false, 'E'));
  // 9910 is a note here, in an infofrm, and a question in a save; the window makes the difference
  // between I9910 and F9910.
  EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9910", "I9408"}));
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9910, "E"));
}

// Without a set, no or another drive leads straight back to the listing: the drive is not
// probed again, so a drive that is gone (or was never there) shows 9910 once more, with
// its letter, not note 9403.
TEST_F(Einlesen, AfterAnEmptyListingTheDriveIsListedAgainWithoutAProbe) {
  struct Fall {
    const char* was;
    bool ja;       // the answer to question 9910
    char zweites;  // the drive of the second listing
  };
  for (const Fall& f : {Fall{"no: the same drive, whose disk has gone", false, 'E'},
                        Fall{"yes: a drive that does not exist", true, 'Q'}}) {
    SCOPED_TRACE(f.was);
    fresh();
    meldungen_.clear();
    drive('E');
    ASSERT_TRUE(platform::create_folder("E:\\WSICH-WEIHERIXD"));
    robot::reset();
    int hinweise = 0;
    support::answer_every("infofrm", [&](const support::Dialog& d) {
      Aufzeichnen(d);
      return ++hinweise == 2 ? "button_esc" : "button_ok";
    });
    support::answer_every("fragefrm", [&](const support::Dialog& d) {
      Aufzeichnen(d);
      return f.ja ? "button_ja" : "button_nein";
    });
    // D: and E: hold a backup folder: the dialog offers them first.
    robot::when("inputzeiglwsfrm", [](ui::Form& w) {
      robot::select(w, "RadioGroup1", 1);
      robot::click(w, "button_ok");
    });
    robot::when("datensicherlwfrm", [](ui::Form& w) {
      robot::type(w, "Edit1", "q");
      robot::click(w, "ok");
    });
    // The first probe lists the drive's folder; a second one would find no disk there.
    fault_drives::inject_fault(platform::posix::FileOp::search, "E:\\*.*", 2, 21);
    EXPECT_TRUE(datensicherung(2300, false, false, 'E'));
    EXPECT_EQ(Nummern(), (std::vector<std::string>{"I9910", "F9910", "I9910", "I9408"}));
    ASSERT_EQ(meldungen_.size(), 4u);
    EXPECT_EQ(meldungen_[2].text, Mit('I', 9910, std::string(1, f.zweites)));
  }
}

// Sets 3 and 5 where set 5's data file is the older one: the list is ordered by time and
// proposes the newest set, 3; Enter restores it.
TEST_F(Einlesen, SetsAreListedByTimeAndTheNewestIsProposed) {
  for (const char* endung : {".001", ".W01"}) {
    const std::string satz = read_file(std::string("D:\\WSICH-WEIHERIXD\\TEI00001") + endung);
    write_file(std::string("D:\\WSICH-WEIHERIXD\\TEI00003") + endung, satz);
    write_file(std::string("D:\\WSICH-WEIHERIXD\\tei00005") + endung, satz);
    ASSERT_TRUE(platform::delete_file(std::string("D:\\WSICH-WEIHERIXD\\TEI00001") + endung));
  }
  write_file("D:\\WSICH-WEIHERIXD\\TEIX.001", "not a set");
  write_file("D:\\WSICH-WEIHERIXD\\TEI00004.002", "listed as set 4");
  const auto alt = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(platform::posix::host_path("D:\\WSICH-WEIHERIXD\\tei00005.001"),
                                   alt);
  std::filesystem::last_write_time(platform::posix::host_path("D:\\WSICH-WEIHERIXD\\TEI00004.002"),
                                   alt + std::chrono::hours(1));
  std::vector<std::string> zeilen;
  int vorgeschlagen = -1;
  robot::when("btabfrm", [&](ui::Form& f) {
    auto& tab = static_cast<ui::StringGrid&>(robot::find(f, "tab"));
    // Column 0 begins with the line number in five characters, then the line itself.
    for (int r = 1; r < tab.row_count(); ++r) zeilen.push_back(tab.cell(0, r).substr(5, 5));
    vorgeschlagen = tab.selection().top;
    robot::press(f, ui::keys::kReturn);
  });
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(zeilen, (std::vector<std::string>{"    5", "    4", "    3"}));
  EXPECT_EQ(vorgeschlagen, 3);
  EXPECT_EQ(Nummern(), std::vector<std::string>{"I9415"});
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9415, "3 von Laufwerk D"));
}

// A checksum list without its set, in any case, is no set: the choice neither lists it
// nor takes its "S" for an internal error, and set 1 is restored at once.
TEST_F(Einlesen, AChecksumListIsNoSetOfItsOwn) {
  write_file("D:\\WSICH-WEIHERIXD\\tei00002.sum", "WEIHERIX-Pruefsummen XXH3-128\n");
  bool gezeigt = false;
  robot::when("btabfrm", [&](ui::Form& f) {
    gezeigt = true;
    robot::press(f, ui::keys::kEscape);
  });
  EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
  EXPECT_FALSE(gezeigt);
  EXPECT_EQ(Nummern(), std::vector<std::string>{"I9415"});
  EXPECT_EQ(meldungen_[0].text, Mit('I', 9415, "1 von Laufwerk D"));
}

// The same sets through the setup's restore and through weiherix-medium backup verify:
// what one refuses, the other refuses; what one restores, the other calls ok. Each set is
// tried without its checksum list and with it, which also refuses a set whose files come
// back other than they were saved: a flipped bit in the header, in a block's record
// count (STAMM.DAT would come back with 257 records) or in a record.
TEST_F(Einlesen, TheSetupAndTheToolGiveTheSameVerdict) {
  using K = formats::Tsichkopf;
  const std::size_t block = formats::block_groesse;
  const std::size_t eintrag2 =
      formats::sichkopf::kOffsetEintrag + formats::sichkopf::kEintragAbstand;
  // Gives entry `a` of the header another path.
  const auto Pfad = [](std::size_t a, std::string pfad) {
    return [a, pfad](Einlesen& t) { t.Kopf([&](K& k) { k.eintrag[a].pfad = pfad; }); };
  };
  // Flips the bits of `maske` in byte `offset` of a file.
  const auto Kippen = [](const char* pfad, std::size_t offset, char maske) {
    return [=](Einlesen& t) {
      const std::string datei = t.read_file(pfad);
      t.Ueberschreiben(pfad, offset, std::string(1, static_cast<char>(datei[offset] ^ maske)));
    };
  };
  struct Fall {
    const char* was;
    std::function<void(Einlesen&)> aendern;
    const char* meldung;  // of the setup: I9415 restored, I9409 refused, I9408 unreadable
    const char* mit_liste = nullptr;  // when the set's checksum list gives another one
  };
  const Fall faelle[] = {
      {"a sound set", [](Einlesen&) {}, "I9415"},
      {"a stamp in the header", [](Einlesen& t) { t.Kopf([](K& k) { k.stempel = 7; }); }, "I9415"},
      {"filler after the records", [&](Einlesen& t) { t.Ueberschreiben(kSatzDaten, 100, "xyz"); },
       "I9415"},
      {"a record length that is not the application's",
       [](Einlesen& t) { t.Kopf([](K& k) { k.eintrag[3].satzlaenge = 46; }); }, "I9415", "I9409"},
      {"a flipped bit in a record length of the header",
       Kippen(kSatzKopf,
              eintrag2 + 3 * formats::sichkopf::kEintragAbstand +
                  formats::sichdatei::kOffsetSatzlaenge,
              1),
       "I9415", "I9409"},
      {"a flipped bit in a name of the header",
       Kippen(kSatzKopf, eintrag2 + 2 * formats::sichkopf::kEintragAbstand + 1 + 22, 1), "I9415",
       "I9409"},
      {"a flipped bit in the record count of a block", Kippen(kSatzDaten, 0, 1), "I9415", "I9409"},
      {"a flipped bit in a record", Kippen(kSatzDaten, 4, 1), "I9415", "I9409"},
      {"a checksum list that is no list",
       [](Einlesen& t) { t.write_file(kSatzSummen, "WEIHERIX-Pruefsummen XXH3-128\nx\n"); },
       "I9409"},
      {"path outside the data folder", Pfad(1, "\\WWEIHERIXD\\ss.dat"), "I9409"},
      {"path with a folder", Pfad(2, "\\WWEIHERIXD\\TEICH\\A\\B"), "I9409"},
      {"path length byte 41",
       [&](Einlesen& t) { t.Ueberschreiben(kSatzKopf, eintrag2, std::string(1, 41)); }, "I9409"},
      {"a NUL in a name", Pfad(3, std::string("\\WWEIHERIXD\\TEICH\\FISCH\0.DAT", 28)), "I9409"},
      {"a control character in a name", Pfad(3, "\\WWEIHERIXD\\TEICH\\FI\tSCH.DAT"), "I9409"},
      {"a name of 13 characters", Pfad(3, "\\WWEIHERIXD\\TEICH\\FISCHDAT.DAT1"), "I9409"},
      {"device NUL", Pfad(3, "\\WWEIHERIXD\\TEICH\\NUL"), "I9409"},
      {"device con.dat", Pfad(3, "\\WWEIHERIXD\\TEICH\\con.dat"), "I9409"},
      {"device Lpt1.TXT", Pfad(3, "\\WWEIHERIXD\\TEICH\\Lpt1.TXT"), "I9409"},
      {"device COM with a superscript digit",
       Pfad(3, std::string("\\WWEIHERIXD\\TEICH\\COM¹.DAT"_cp)), "I9409"},
      {"a name ending in a dot", Pfad(3, "\\WWEIHERIXD\\TEICH\\FISCH."), "I9409"},
      {"no master file", Pfad(0, "\\WWEIHERIXD\\TEICH\\EXTRA.DAT"), "I9409"},
      {"a file twice", Pfad(2, "\\WWEIHERIXD\\TEICH\\stamm.dat"), "I9409"},
      {"record length 0", [](Einlesen& t) { t.Kopf([](K& k) { k.eintrag[1].satzlaenge = 0; }); },
       "I9409"},
      {"record length 64513",
       [](Einlesen& t) { t.Kopf([](K& k) { k.eintrag[4].satzlaenge = 64513; }); }, "I9409"},
      {"divisor 0", [](Einlesen& t) { t.Kopf([](K& k) { k.teiler = 0; }); }, "I9409"},
      {"51 entries", [](Einlesen& t) { t.Kopf([](K& k) { k.anzahl = 51; }); }, "I9409"},
      {"more blocks in the header",
       [](Einlesen& t) { t.Kopf([](K& k) { k.eintrag[4].bloecke += 1; }); }, "I9409"},
      {"header one byte longer", [](Einlesen& t) { t.Anhaengen(kSatzKopf, "x"); }, "I9409"},
      {"header one byte short", [](Einlesen& t) { t.Kuerzen(kSatzKopf, 1); }, "I9408"},
      {"header missing", [](Einlesen&) { ASSERT_TRUE(platform::delete_file(kSatzKopf)); }, "I9408"},
      {"data file ends early", [](Einlesen& t) { t.Kuerzen(kSatzDaten, 100); }, "I9409"},
      {"a block after the last",
       [&](Einlesen& t) { t.Anhaengen(kSatzDaten, std::string(block, 'x')); }, "I9409"},
      {"stored length above the record length",
       [&](Einlesen& t) { t.Ueberschreiben(kSatzDaten, block * 1 + 2, "\x7f"); }, "I9409"},
      {"more records than the block holds",
       [&](Einlesen& t) { t.Ueberschreiben(kSatzDaten, block * 10, "\x7f\xff"); }, "I9409"},
  };
  for (const bool liste : {false, true}) {
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(f.was) + (liste ? ", with the checksum list" : ""));
      fresh();
      if (!liste) {
        ASSERT_TRUE(platform::delete_file(kSatzSummen));
      }
      f.aendern(*this);
      const std::string meldung = liste && f.mit_liste ? f.mit_liste : f.meldung;
      const bool angenommen = meldung == "I9415";
      const medium::SetsVerified verified =
          medium::verify_sets(platform::posix::host_path(kSatzOrdner), 1);
      EXPECT_EQ(verified.ok(), angenommen) << support::problem_text(verified);
      EXPECT_EQ(datensicherung(2300, false, false, 'D'), !angenommen);
      EXPECT_EQ(Nummern(), std::vector<std::string>{meldung});
      if (meldung == "I9409") {
        EXPECT_EQ(hilfe_nr, 942);
        EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT"), "<missing>");
        EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT.NEU"), "<missing>");
      }
      EXPECT_EQ(oeffnungsmodus, 2);
    }
  }
}

TEST_F(Einlesen, AFileThatCannotBeCreatedFailsAndLeavesNoMasterFile) {
  fault_drives::inject_fault(platform::posix::FileOp::create, "ERRTEXT.DAT", 1, 5);
  EXPECT_TRUE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(Nummern(), std::vector<std::string>{"I9409"});
  EXPECT_EQ(hilfe_nr, 942);
  EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\STAMM.DAT"), "<missing>");
  EXPECT_EQ(oeffnungsmodus, 2);
}

}  // namespace

namespace {

constexpr const char* kStamm = "C:\\WWEIHERIXD\\TEICH\\STAMM.DAT";
// The restore writes the master file under this name and renames it at the end, so a STAMM.DAT in
// the folder means that the other files are complete.
constexpr const char* kStammNeu = "C:\\WWEIHERIXD\\TEICH\\STAMM.DAT.NEU";
using platform::posix::FileOp;

// A restore that fails at any step of its file work ends with 9409 and leaves neither a
// master data file (the old one included) nor its temporary file.
TEST_F(Einlesen, AFailedRestoreLeavesNoMasterFileNorItsTemporaryFile) {
  struct Fall {
    const char* was;
    FileOp op;
    const char* pfad;
    int code;
  };
  const Fall faelle[] = {
      {"the old master file cannot be removed", FileOp::remove, "STAMM.DAT", 32},
      {"the master file cannot be written", FileOp::write, "STAMM.DAT.NEU", 101},
      {"a later file cannot be written", FileOp::write, "CHRONIK.DAT", 101},
      {"a file cannot be flushed to the disk", FileOp::flush, "WASDAT.IX2", 21},
      {"the last file cannot be closed", FileOp::close, "ERRTEXT.DAT", 162},
      {"the master file cannot be put in place", FileOp::rename, "STAMM.DAT", 5},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    fault_drives::inject_fault(f.op, f.pfad, 1, f.code);
    EXPECT_TRUE(datensicherung(2300, false, false, 'D'));
    EXPECT_EQ(Nummern(), std::vector<std::string>{"I9409"});
    EXPECT_EQ(hilfe_nr, 942);
    EXPECT_EQ(read_file(kStamm), "<missing>");
    EXPECT_EQ(read_file(kStammNeu), "<missing>");
    EXPECT_EQ(oeffnungsmodus, 2);
  }
}

// The restore is ended, as by a kill or a loss of power, at points of its file work: the
// data folder then holds the old master file only when nothing was changed yet, and a
// new one never before every file is complete. The next run, which finds the leftover
// temporary file, restores everything.
TEST_F(Einlesen, AnInterruptedRestoreLeavesNoMasterFileAndTheNextRunCompletes) {
  struct Punkt {
    const char* was;
    FileOp op;
    const char* pfad;
    bool alter_stamm;  // the old master file is still there
  };
  const Punkt punkte[] = {
      {"before the old master file is removed", FileOp::remove, "STAMM.DAT", true},
      {"while the master file is written", FileOp::write, "STAMM.DAT.NEU", false},
      {"while a later file is written", FileOp::write, "CHRONIK.DAT", false},
      {"before the last file is flushed", FileOp::flush, "ERRTEXT.DAT", false},
      {"before the master file is put in place", FileOp::rename, "STAMM.DAT", false},
  };
  for (const Punkt& p : punkte) {
    SCOPED_TRACE(p.was);
    fresh();
    const std::string gesichert = read_file(kStamm);
    const std::string chronik = read_file("C:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT");
    const std::string alt(formats::stamm_datei.size(), 'a');
    write_file(kStamm, alt);
    fault_drives::kill_at(p.op, p.pfad, 1);
    std::fflush(nullptr);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      datensicherung(2300, false, false, 'D');
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), fault_drives::kKilledExit) << "the kill point was reached";
    fault_drives::clear_faults();
    EXPECT_EQ(read_file(kStamm), p.alter_stamm ? alt : "<missing>");

    EXPECT_FALSE(datensicherung(2300, false, false, 'D'));
    EXPECT_EQ(Nummern(), std::vector<std::string>{"I9415"});
    EXPECT_EQ(read_file(kStamm), gesichert);
    EXPECT_EQ(read_file(kStammNeu), "<missing>");
    EXPECT_EQ(read_file("C:\\WWEIHERIXD\\TEICH\\CHRONIK.DAT"), chronik);
  }
}

// A small set that expands beyond the free space of the data drive: the restore ends on
// the full disk with 9409, without a master file and without its temporary file.
TEST_F(Einlesen, ASetTooLargeForTheDiskEndsWithoutAMasterFile) {
  constexpr std::size_t kBloecke = 10;  // 164 KB of set, 504 MB of CHRONIK.DAT
  support::Satz satz =
      support::satz_bauen({{"STAMM.DAT", {support::stamm_satz("3.7")}}, {"CHRONIK.DAT", {}}});
  auto kopf = formats::Tsichkopf::decode(support::satz_bytes<formats::kSichkopfGroesse>(satz.kopf));
  kopf.eintrag[1].bloecke = kBloecke;
  std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
  kopf.encode(bytes);
  for (std::size_t b = 0; b < kBloecke; ++b) satz.daten += support::block_leerer_saetze();
  write_file(kSatzKopf, std::string(bytes.begin(), bytes.end()));
  write_file(kSatzDaten, satz.daten);
  ASSERT_TRUE(platform::delete_file(kSatzSummen));  // the list of the save it replaces
  const medium::SetsVerified verified =
      medium::verify_sets(platform::posix::host_path(kSatzOrdner), 1);
  ASSERT_TRUE(verified.ok()) << support::problem_text(verified);

  platform::posix::set_free_bytes('C', 8 << 20);
  EXPECT_TRUE(datensicherung(2300, false, false, 'D'));
  EXPECT_EQ(Nummern(), std::vector<std::string>{"I9409"});
  EXPECT_EQ(read_file(kStamm), "<missing>");
  EXPECT_EQ(read_file(kStammNeu), "<missing>");
}

}  // namespace
