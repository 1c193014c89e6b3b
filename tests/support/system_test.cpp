/*
 * Builds backup sets as bytes, has the robot answer the program's dialogs, and gives each test
 * drives mapped to folders below one temporary root. reset_all runs before and after a test, so
 * whatever a test maps, installs or registers must follow SetUp. A letter is mapped first by
 * drive; start_on then puts the texts on it, makes it current and starts the shared routines. One
 * parsed copy of the message texts serves both installing and looking up.
 */
#include "system_test.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "backup/datensicher.h"
#include "common/endebild.h"
#include "common/meldtext.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/medium.h"
#include "formats/message_text.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "installer/setupunit.h"
#include "medium/texts.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace support {

namespace {
// Parsed once per process, on the first call, so a parse error fails only the test that happens to
// call first.
const std::vector<formats::MessageRecord>& shipped() {
  static const std::vector<formats::MessageRecord> records = [] {
    std::ifstream in(WX_TEXT_SOURCE, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    auto parsed = medium::parse_text_source(source, "texte.tsv");
    EXPECT_TRUE(parsed.errors.empty());
    return parsed.records;
  }();
  return records;
}
}  // namespace

Satz satz_bauen(const std::vector<std::pair<std::string, std::vector<std::string>>>& dateien) {
  Satz satz;
  formats::Tsichkopf kopf;
  std::uint64_t gesamt = 0;
  std::array<std::uint8_t, formats::block_groesse> block;
  for (const auto& [name, saetze] : dateien) {
    // The first table entry stands in until a name matches, so the pointer is never null; an
    // unknown name fails the check below, yet is still encoded with that entry's layout.
    const auto* info = &formats::datei_tabelle[0];
    for (const auto& d : formats::datei_tabelle) {
      if (d.name == name) info = &d;
    }
    EXPECT_EQ(info->name, name) << "not a data file";
    formats::BlockEncoder bloecke(*info, block, [&](auto voll) {
      satz.daten.append(voll.begin(), voll.end());
      return true;
    });
    for (std::string s : saetze) {
      // Short records are filled up with zeros and longer ones cut, so a test may give just the
      // leading bytes.
      s.resize(info->satzlaenge, '\0');
      EXPECT_TRUE(bloecke.add(formats::as_bytes(s)));
    }
    bloecke.finish();
    // An empty file counts as one record: files of 0 and 5 records make 6.
    gesamt += std::max<std::size_t>(saetze.size(), 1);
    kopf.eintrag[kopf.anzahl++] = bloecke.entry();
  }
  kopf.teiler = formats::sich_teiler(gesamt);
  std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
  kopf.encode(bytes);
  satz.kopf.assign(bytes.begin(), bytes.end());
  return satz;
}

std::string block_leerer_saetze() {
  constexpr std::size_t kSatz = 2 + 3;  // length field and three bytes
  constexpr std::size_t kAnzahl = (formats::block_groesse - 2) / kSatz;
  std::string block(formats::block_groesse, '\0');
  block[0] = static_cast<char>(kAnzahl >> 8);
  block[1] = static_cast<char>(kAnzahl & 0xff);
  // Record i starts at 2 + 5 * i with its length, high byte first; the block is zero already, so
  // only the low byte is set. The count above is stored likewise: 3276 as 0x0C, 0xCC.
  for (std::size_t i = 0; i < kAnzahl; ++i) block[2 + i * kSatz + 1] = 3;
  return block;
}

std::string stamm_satz(std::string_view version) {
  formats::StammSatz s;
  s.set_version(version);
  return std::string(s.bytes.begin(), s.bytes.end());
}

void answer_every(std::string window, Answer answer) {
  ui::robot::always(std::move(window), [answer = std::move(answer)](ui::Form& f) {
    // Copied out before the click, so the answer judges the dialog as it was shown.
    const Dialog d{f.name(), f.caption(), ui::robot::text(f, "Label1"),
                   ui::robot::find(f, "button_esc").enabled()};
    ui::robot::click(f, answer(d));
  });
}

// The robot keeps the pointer, so the vector must outlive the last message answered, not just this
// call.
void answer_every_message(std::vector<std::string>* captions) {
  answer_every("infofrm", [captions](const Dialog& d) {
    if (captions) captions->push_back(d.caption);
    return "button_ok";
  });
}

void answer_every_question(std::string button) {
  answer_every("fragefrm", [button = std::move(button)](const Dialog&) { return button; });
}

// Filled only when the message appears, through a reference that must still be valid then.
void answer_next_message(std::string& text) {
  ui::robot::when("infofrm", [&text](ui::Form& f) {
    text = ui::robot::text(f, "Label1");
    ui::robot::click(f, "button_ok");
  });
}

int SystemTest::closing_runs = 0;

void reset_all() {
  weiherix::textindex_leeren();
  weiherix::tab_anfangszustand();
  weiherix::btab_anfangszustand();
  weiherix::sicherung_anfangszustand();
  weiherix::setup_anfangszustand();
  weiherix::endebild_anfangszustand();
  weiherix::anfangszustand();
  // As in setup.exe: the program end removes the screen tables.
  weiherix::tab_loesch_proc = weiherix::tab_dateien_loeschen;
  fault_drives::reset();
  // Read only to discard it, so that an error left by one case is not taken for the next one's.
  platform::io_result();
  platform::virtual_process::reset();
  ui::headless::reset();
  SystemTest::closing_runs = 0;
}

void SystemTest::SetUp() {
  reset_all();
  char tmpl[] = "/tmp/wx-system-XXXXXX";
  root_ = ::mkdtemp(tmpl);
}

void SystemTest::TearDown() {
  reset_all();
  std::filesystem::remove_all(root_);
}

// A second call for the same letter within a test maps the same folder again, its files kept.
std::string SystemTest::drive(char letter) {
  const std::string host = root_ + "/" + std::string(1, letter);
  std::filesystem::create_directories(host);
  platform::posix::map_drive(letter, host);
  return host;
}

void SystemTest::write_file(const std::string& path, const std::string& bytes) {
  platform::RecordFile f;
  // Record size 1 makes the counts bytes. A failed ASSERT leaves only this function; the calling
  // test runs on.
  ASSERT_TRUE(f.create(path, 1)) << path << ": " << platform::io_result();
  f.block_write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(f.close());
}

bool SystemTest::exists(const std::string& path) { return platform::file_exists(path); }

std::string SystemTest::read_file(const std::string& path) {
  platform::RecordFile f;
  if (!f.open(path, 1, 0)) return "<missing>";
  std::string s(f.size(), '\0');
  f.block_read(s.data(), static_cast<std::uint32_t>(s.size()));
  return s;
}

void SystemTest::install_texts(char letter) {
  const std::string d = std::string(1, letter) + ":";
  platform::create_folder(d + std::string(formats::kProgrammOrdner));
  platform::create_folder(d + std::string(formats::kTextOrdner));
  // Drops the results of both calls, as the folders may exist already; if one is really absent,
  // write_file fails.
  platform::io_result();
  write_file(d + std::string(formats::kTextDatei), medium::encode_text_file(shipped()));
}

void SystemTest::start_on(char letter) {
  install_texts(letter);
  ASSERT_TRUE(platform::change_directory(std::string(1, letter) + ":\\"));
  weiherix::oeffnungsmodus = 0;
  weiherix::programm_start(weiherix::leer_proc);
  ASSERT_TRUE(weiherix::lauf_ok);
}

std::string SystemTest::text(char category, std::uint16_t number) {
  for (const auto& r : shipped()) {
    if (r.category == category && r.number == number) return r.text;
  }
  // Fails the test but lets it run on with an empty text.
  ADD_FAILURE() << "no text " << category << number;
  return {};
}

}  // namespace support
