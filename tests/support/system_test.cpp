#include "system_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "backup/datensicher.h"
#include "common/endebild.h"
#include "common/meldtext.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/message_text.h"
#include "formats/sicherung.h"
#include "installer/setupunit.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/process_test.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "tools/texts_command.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace support {

namespace {
const std::vector<formats::MessageRecord>& shipped() {
  static const std::vector<formats::MessageRecord> records = [] {
    std::ifstream in(WX_TEXT_SOURCE, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    auto parsed = tools::parse_text_source(source, "texte.tsv");
    EXPECT_TRUE(parsed.errors.empty());
    return parsed.records;
  }();
  return records;
}
}  // namespace

Satz satz_bauen(const std::vector<std::pair<std::string, std::vector<std::string>>>& dateien) {
  Satz satz;
  formats::Tsichkopf kopf;
  std::int32_t gesamt = 0;
  for (const auto& [name, saetze] : dateien) {
    const auto* info = &formats::datei_tabelle[0];
    for (const auto& d : formats::datei_tabelle) {
      if (d.name == name) info = &d;
    }
    EXPECT_EQ(info->name, name) << "not a data file";
    std::vector<std::uint8_t> block(formats::block_groesse);
    formats::Blockschreiber w(block.data(), info->satzlaenge, info->kopfsatz);
    std::uint16_t bloecke = 0;
    for (std::string s : saetze) {
      s.resize(info->satzlaenge, '\0');
      if (w.voll()) {
        satz.daten.append(block.begin(), block.end());
        ++bloecke;
        w.neuer_block();
      }
      w.satz(reinterpret_cast<const std::uint8_t*>(s.data()));
    }
    if (!w.leer()) {
      satz.daten.append(block.begin(), block.end());
      ++bloecke;
    }
    gesamt += std::max<std::int32_t>(static_cast<std::int32_t>(saetze.size()), 1);
    auto& e = kopf.eintrag[kopf.anzahl++];
    e.pfad = std::string(formats::daten_ordner) + name;
    e.kopfsatz = info->kopfsatz;
    e.satzlaenge = info->satzlaenge;
    e.bloecke = bloecke;
  }
  kopf.teiler = static_cast<std::uint16_t>(std::max(gesamt / 100, 1));
  satz.kopf.resize(formats::kSichkopfGroesse);
  kopf.encode(reinterpret_cast<std::uint8_t*>(satz.kopf.data()));
  return satz;
}

std::string stamm_satz(std::string_view version) {
  weiherix::StammSatz s;
  s.set_version(version);
  return std::string(s.bytes.begin(), s.bytes.end());
}

void answer_every(std::string window, Answer answer) {
  ui::robot::always(std::move(window), [answer = std::move(answer)](ui::Form& f) {
    const Dialog d{f.name(), f.caption(), ui::robot::text(f, "Label1"),
                   ui::robot::find(f, "button_esc").enabled()};
    ui::robot::click(f, answer(d));
  });
}

void answer_every_message(std::vector<std::string>* captions) {
  answer_every("infofrm", [captions](const Dialog& d) {
    if (captions) captions->push_back(d.caption);
    return "button_ok";
  });
}

void answer_every_question(std::string button) {
  answer_every("fragefrm", [button = std::move(button)](const Dialog&) { return button; });
}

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
  platform::posix::reset();
  platform::io_result();
  platform::test::reset();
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

std::string SystemTest::drive(char letter) {
  const std::string host = root_ + "/" + std::string(1, letter);
  std::filesystem::create_directories(host);
  platform::posix::map_drive(letter, host);
  return host;
}

void SystemTest::write_file(const std::string& path, const std::string& bytes) {
  platform::RecordFile f;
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
  platform::create_folder(d + "\\WWEIHERIXD");
  platform::create_folder(d + "\\WWEIHERIXD\\TDB");
  platform::io_result();
  write_file(d + "\\WWEIHERIXD\\TDB\\text.txt", tools::encode_text_file(shipped()));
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
  ADD_FAILURE() << "no text " << category << number;
  return {};
}

}  // namespace support
