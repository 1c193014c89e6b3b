// The screen-table files: the line record, columns from separator positions, building
// lines, nesting and closing, and the guards for wrong positions and a 101st level.
#include "tables/tabelle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>

#include "common/dialoge.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/system_test.h"
#include "ui/headless/robot.h"

using namespace weiherix;
namespace robot = ui::robot;

namespace {

constexpr char kTrenner = static_cast<char>(179);

// Unused places stay 0, which means no further separator: {10, 20} becomes 10, 20, 0 and so on.
// The list must not be longer than the array, since nothing checks it.
Spaltenpositionen positions(std::initializer_list<int> liste) {
  Spaltenpositionen p{};
  int i = 0;
  for (int v : liste) p[i++] = static_cast<std::uint8_t>(v);
  return p;
}

// Takes just the columns in use; entries behind kopf.spalten do not count.
std::vector<int> widths(const Ttabkopf& kopf) {
  return {kopf.spalten_breite.begin(), kopf.spalten_breite.begin() + kopf.spalten};
}

// A line of 162 blanks with separators at the given positions.
std::string blank_line(std::initializer_list<int> trenner) {
  std::string s(162, ' ');
  // Positions count from 1 as in the table itself, so position 10 is s[9]. They must lie between 1
  // and 162.
  for (int p : trenner) s[p - 1] = kTrenner;
  return s;
}

class Tabelle : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    start_on('C');
  }

  // The bytes of a level's table file.
  std::string table_file(int ebene) {
    // Reads the real file behind the virtual path. A missing file gives an empty string just like
    // an empty one, so a test that needs the difference also asks exists.
    std::ifstream in(platform::posix::host_path(tab_dateiname(ebene).str()), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  void write_line(std::string_view text) {
    tab_neue_zeile();
    tab_schreiben(1, text);
    ASSERT_TRUE(tab_zeile_schreiben());
    io_pruefen(201);
  }
};

// The record has 177 bytes: two one-character strings with their length bytes, the two style
// bytes, the key in four bytes and zusatz in two, low byte first, then the text's length at byte
// 12 and 164 characters. So -2 appears as FE FF FF FF.
TEST(Tabzeile, FieldsAtTheirOffsets) {
  Ttabzeile z;
  z.schrift = "3";
  z.hintergrund = "6";
  z.durchgestrichen = 1;
  z.kursiv = 0;
  z.schluessel = -2;
  z.zusatz = 0x0102;
  z.text = "abc";
  const Ttabzeile::Satz satz = z.encode();
  ASSERT_EQ(satz.size(), 177u);
  const std::vector<int> kopf(satz.begin(), satz.begin() + 16);
  EXPECT_EQ(kopf, (std::vector<int>{1, '3', 1, '6', 1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 3,
                                    'a', 'b', 'c'}));
  const Ttabzeile zurueck = Ttabzeile::decode(satz);
  EXPECT_EQ(zurueck.encode(), satz);
  EXPECT_EQ(zurueck.schluessel, -2);
  EXPECT_EQ(zurueck.text.view(), "abc");
}

TEST(Tabzeile, BytesBehindTheTextLengthSurvive) {
  Ttabzeile::Satz satz{};
  satz[Ttabzeile::kText] = 1;
  satz[Ttabzeile::kText + 1] = 'x';
  // With the length at 12 this is byte 176, the last of the record. It lies far behind the
  // one-character text and still has to survive reading and writing.
  satz[Ttabzeile::kText + 164] = 0xB3;
  EXPECT_EQ(Ttabzeile::decode(satz).encode(), satz);
}

// A column holds the characters between two separators: 10 and 20 in a line of 30 give 1 to 9, 11
// to 19 and 21 to 30, so 9, 9 and 10. With 10, 5, 20 the second column is empty and the third runs
// from 6 to 19, which is 14.
TEST_F(Tabelle, ColumnsFromSeparatorPositions) {
  struct Case {
    int breite;
    Spaltenpositionen positionen;
    std::vector<int> breiten;
  };
  Spaltenpositionen alle{};
  // Separators at 5, 10 and so on up to 110, so each column has four characters.
  for (int i = 0; i < 22; ++i) alle[i] = static_cast<std::uint8_t>(5 * (i + 1));
  const Case cases[] = {
      {50, {}, {50}},
      {30, positions({10, 20}), {9, 9, 10}},
      // The 22nd position ends the last column; the line width plays no part.
      {120, alle, std::vector<int>(22, 4)},
      // Wrong positions never make a column reach outside the 164 characters of a line:
      // a separator not behind the one before leaves an empty column.
      {30, positions({10, 5, 20}), {9, 0, 14, 10}},
      {200, positions({170}), {164, 0}},
      {255, {}, {164}},
      {164, {}, {164}},
  };
  for (const Case& c : cases) {
    tab_oeffnen(static_cast<std::uint8_t>(c.breite), c.positionen, std::string(164, 'k'));
    const Ttabkopf& kopf = tab_kopf_aktuell();
    EXPECT_EQ(widths(kopf), c.breiten) << c.breite;
    // Positions and line width are kept as given, even wrong ones; the limit of 164 applies to the
    // columns and the header.
    EXPECT_EQ(kopf.spalten_pos, c.positionen);
    EXPECT_EQ(kopf.zeilen_breite, c.breite);
    EXPECT_EQ(kopf.kopfzeile.size(), std::min(c.breite, 164));
    tab_schliessen();
  }
}

TEST_F(Tabelle, OpeningStartsAnEmptyFileOnTheApplicationDrive) {
  // State left over from an earlier table, which opening has to reset.
  tab_druck_proc = count_closing;
  tab_zeilen_proc = count_closing;
  tab_zeilen_aktion = true;
  tab_gewaehlt = true;
  tab_oeffnen(50, {}, "Vorhandene Sicherungen");
  EXPECT_EQ(tab_ebene, 1);
  const Ttabkopf& kopf = tab_kopf_von(1);
  EXPECT_EQ(kopf.datei_name.view(), "C:\\WWEIHERIXD\\bbb1");
  EXPECT_EQ(kopf.zeilen, 0);
  EXPECT_EQ(kopf.auswahl_zeile, 1);
  EXPECT_EQ(kopf.kopfzeile.view(), "Vorhandene Sicherungen");
  EXPECT_EQ(tab_druck_proc, &leer_proc);
  EXPECT_EQ(tab_zeilen_proc, &leer_proc);
  EXPECT_FALSE(tab_zeilen_aktion);
  EXPECT_FALSE(tab_gewaehlt);
  EXPECT_TRUE(tab_datei.is_open());
  EXPECT_TRUE(exists("C:\\WWEIHERIXD\\bbb1"));
  EXPECT_EQ(table_file(1), "");
}

TEST_F(Tabelle, NewLineHoldsBlanksAndSeparators) {
  tab_oeffnen(30, positions({10, 20}), "");
  // Leftovers of the previous line, which must not show up in the new one.
  tab_zeile.schluessel = 7;
  tab_zeile.kursiv = 1;
  tab_neue_zeile();
  // The line counts from its start, before it is written.
  EXPECT_EQ(tab_kopf_aktuell().zeilen, 1);
  // The text is 162 characters long whatever the width of the table, here 30.
  EXPECT_EQ(tab_zeile.text.view(), blank_line({10, 20}));
  EXPECT_EQ(tab_zeile.schrift.view(), "1");
  EXPECT_EQ(tab_zeile.hintergrund.view(), "4");
  EXPECT_EQ(tab_zeile.schluessel, 0);
  EXPECT_EQ(tab_zeile.zusatz, 0);
  EXPECT_EQ(tab_zeile.kursiv, 0);
  EXPECT_EQ(tab_zeile.durchgestrichen, 0);

  tab_schliessen();
  tab_oeffnen(50, {}, "");
  tab_neue_zeile();
  EXPECT_EQ(tab_zeile.text.view(), blank_line({}));
}

TEST_F(Tabelle, SeparatorsBehindTheTextOnlyChangeStoredBytes) {
  // 163 and 164 lie behind the 162 blanks; 170 lies outside the line altogether.
  tab_oeffnen(170, positions({100, 163, 164, 170}), "");
  tab_neue_zeile();
  EXPECT_EQ(tab_zeile.text.view(), blank_line({100}));
  const Ttabzeile::Satz satz = tab_zeile.encode();
  // The length byte stands at kText, so character 163 is at kText + 163. The separator is stored
  // there, although the text's length ends at 162.
  EXPECT_EQ(satz[Ttabzeile::kText + 163], 179);
  EXPECT_EQ(satz[Ttabzeile::kText + 164], 179);
}

// A tab fills up to the next multiple of eight: after "a" it becomes seven blanks, after seven
// characters one. In the last case it would reach 168, so four blanks fit up to 164 and "yz" is
// lost.
TEST_F(Tabelle, TabsExpandToStopsEveryEightCharacters) {
  struct Case {
    std::string text, erwartet;
  };
  const Case cases[] = {
      {"a\tb", "a       b"},
      {"1234567\tx", "1234567 x"},
      {"\tx", "        x"},
      {"ab\tc\td", "ab      c       d"},
      {"ohne", "ohne"},
      // Characters pushed past 164 are lost, tabs among them.
      {std::string(160, 'x') + "\tyz\t", std::string(160, 'x') + "    "},
  };
  for (const Case& c : cases) {
    ShortString<164> text = c.text;
    tabs_ersetzen(text);
    EXPECT_EQ(text.view(), c.erwartet) << c.text;
  }
}

TEST_F(Tabelle, WritingOverwritesTheLineFromAPosition) {
  tab_oeffnen(30, positions({10, 20}), "");
  struct Case {
    int spalte;
    std::string text;
    std::string vorher;  // empty: a fresh line
    std::string erwartet;
  };
  std::string xyz = blank_line({10, 20});
  // Column 5 is index 4 in the string.
  xyz.replace(4, 3, "xyz");
  std::string ab = blank_line({10, 20});
  ab.replace(0, 9, "a       b");
  // From position 160 just five characters fit up to 164, so "6789" is lost. The line grows from
  // 162 to 164 characters.
  std::string lang = blank_line({10, 20}).substr(0, 159) + "12345";
  const Case cases[] = {
      {5, "xyz", "", xyz},
      {1, "a\tb", "", ab},
      {160, "123456789", "", lang},
      // A short line gets the text right behind its end, without padding.
      {10, "x", "abc", "abcx"},
  };
  for (const Case& c : cases) {
    tab_neue_zeile();
    if (!c.vorher.empty()) tab_zeile.text = c.vorher;
    tab_schreiben(static_cast<std::uint8_t>(c.spalte), c.text);
    EXPECT_EQ(tab_zeile.text.view(), c.erwartet) << c.spalte << " " << c.text;
  }
}

TEST_F(Tabelle, LinesAreRecordsInWritingOrder) {
  tab_oeffnen(50, {}, "");
  write_line("erste");
  tab_neue_zeile();
  tab_zeile.schluessel = 12345;
  tab_zeile.schrift = "3";
  ASSERT_TRUE(tab_zeile_schreiben());
  io_pruefen(201);
  const std::string datei = table_file(1);
  ASSERT_EQ(datei.size(), 2 * 177u);
  Ttabzeile::Satz satz;
  std::copy_n(datei.begin() + 177, 177, satz.begin());
  // Writing leaves tab_zeile as it was, so it can be compared with the bytes in the file.
  EXPECT_EQ(satz, tab_zeile.encode());
  std::copy_n(datei.begin(), 177, satz.begin());
  EXPECT_EQ(Ttabzeile::decode(satz).text.view().substr(0, 6), "erste ");
  EXPECT_EQ(tab_kopf_aktuell().zeilen, 2);
}

// All levels share the one tab_datei: opening an inner table closes the outer file, and closing
// the inner one opens the outer file again.
TEST_F(Tabelle, NestingClosesAndReopensTheOuterFile) {
  tab_oeffnen(50, {}, "aussen");
  write_line("aussen 1");
  write_line("aussen 2");
  tab_oeffnen(30, positions({10}), "innen");
  EXPECT_EQ(tab_ebene, 2);
  EXPECT_EQ(tab_kopf_von(2).datei_name.view(), "C:\\WWEIHERIXD\\bbb2");
  write_line("innen");
  EXPECT_EQ(table_file(1).size(), 2 * 177u);
  EXPECT_EQ(table_file(2).size(), 177u);

  tab_schliessen();
  EXPECT_EQ(tab_ebene, 1);
  EXPECT_EQ(tab_kopf_aktuell().kopfzeile.view(), "aussen");
  Ttabzeile::Satz satz;
  // The reopened file stands at its beginning, so this reads the first line, not what follows the
  // last one written.
  ASSERT_TRUE(tab_datei.read(satz.data()));
  EXPECT_EQ(Ttabzeile::decode(satz).text.view().substr(0, 8), "aussen 1");
  tab_schliessen();
  EXPECT_EQ(tab_ebene, 0);
  EXPECT_FALSE(tab_datei.is_open());
  EXPECT_TRUE(exists("C:\\WWEIHERIXD\\bbb2")) << "the files stay until the program ends";
}

TEST_F(Tabelle, ClosingWithoutATableDoesNothing) {
  tab_schliessen();
  EXPECT_EQ(tab_ebene, 0);
  EXPECT_TRUE(robot::shown().empty());
}

TEST_F(Tabelle, OpeningTheSameLevelAgainReplacesItsFile) {
  tab_oeffnen(50, {}, "");
  write_line("alt");
  tab_schliessen();
  tab_oeffnen(50, {}, "");
  // The new table has the same file name, and the old line must not be left in it.
  EXPECT_EQ(table_file(1), "");
}

TEST_F(Tabelle, AHundredAndFirstLevelIsAnInternalError) {
  for (int i = 1; i <= kMaxTabEbenen; ++i) tab_oeffnen(50, {}, "");
  ASSERT_EQ(tab_ebene, 100);
  ende_proc = count_closing;
  robot::when("infofrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "Label1"), text('E', 9602) + " 9101");
    robot::click(f, "button_ok");
  });
  tab_oeffnen(30, positions({10}), "zu tief");
  EXPECT_EQ(closing_runs, 1);
  EXPECT_EQ(tab_ebene, 100);
  EXPECT_EQ(tab_kopf_von(100).datei_name.view(), "C:\\WWEIHERIXD\\bbb100");
  // The refused table has two columns, so the 1 shows that level 100 kept its own header.
  EXPECT_EQ(tab_kopf_von(100).spalten, 1);
  EXPECT_FALSE(exists("C:\\WWEIHERIXD\\bbb101"));
  // What the caller goes on to write fails at its own check.
  platform::io_result();
  EXPECT_FALSE(tab_zeile_schreiben());
  EXPECT_EQ(platform::io_result(), platform::code::kFileNotOpen);
}

TEST_F(Tabelle, ALevelOutsideOneToAHundredIsAnInternalErrorAndTouchesNoLevel) {
  for (int i = 1; i <= kMaxTabEbenen; ++i) tab_oeffnen(50, {}, "");
  ende_proc = count_closing;
  for (const int ebene : {0, 101, -1}) {
    std::string meldung;
    support::answer_next_message(meldung);
    // The call reports the error and still returns a header that can be written to. The 7 must not
    // land in a real level: level 1 is checked for 0, level 100 for 101 and -1.
    tab_kopf_von(ebene).spalten = 7;
    EXPECT_EQ(meldung, text('E', 9602) + " 9101") << ebene;
    EXPECT_EQ(tab_kopf_von(ebene == 0 ? 1 : 100).spalten, 1) << ebene;
  }
  EXPECT_EQ(closing_runs, 3);
}

// A level counts its lines in 16 bits. A 65,536th line would wrap the count, and the viewer
// would show an empty table ("Keine Information vorhanden") or, of 100,000 lines, 34,464:
// starting it is a range violation, which stops the program with the internal error of the
// line count.
TEST_F(Tabelle, A65536thLineIsARangeViolationThatStops) {
  tab_oeffnen(50, {}, "viele");
  // Fills the count to 65,535, the largest value of 16 bits, which is still allowed.
  for (int i = 1; i <= 65535; ++i) {
    tab_neue_zeile();
    ASSERT_TRUE(tab_zeile_schreiben()) << i;
  }
  ASSERT_EQ(tab_kopf_aktuell().zeilen, 65535);
  ende_proc = count_closing;
  std::string meldung;
  support::answer_next_message(meldung);
  EXPECT_THROW(tab_neue_zeile(), platform::virtual_process::ProcessEnded);
  EXPECT_EQ(meldung, text('E', 9602) + " 9103");
  EXPECT_EQ(closing_runs, 1);
  EXPECT_EQ(stamm_satz.fehler_art(), 4);
  EXPECT_EQ(stamm_satz.fehler_nr(), 9103);
  // The range is checked before the count changes.
  EXPECT_EQ(tab_kopf_aktuell().zeilen, 65535) << "the count did not wrap";
}

TEST_F(Tabelle, FailedCreateOrReopenIsFatal) {
  using platform::posix::FileOp;
  struct Case {
    FileOp op;
    int schritt;
    // The second case needs two levels: bbb1 is created by the first call and opened again when
    // the inner level closes, so the first open of bbb1 is that reopening.
    std::function<void()> tun;
  };
  const Case cases[] = {
      {FileOp::create, 9101, [] { tab_oeffnen(50, {}, ""); }},
      {FileOp::open, 9102,
       [] {
         tab_oeffnen(50, {}, "");
         tab_oeffnen(50, {}, "");
         tab_schliessen();
       }},
  };
  for (const Case& c : cases) {
    fault_drives::inject_fault(c.op, "bbb1", 1, platform::code::kNotReady);
    std::string meldung;
    support::answer_next_message(meldung);
    EXPECT_THROW(c.tun(), platform::virtual_process::ProcessEnded) << c.schritt;
    EXPECT_EQ(meldung, text('E', 9603) + " " + zahl_text(c.schritt, 4) + ": 21");
    // Faults go first, because closing the levels that are still open may open files again. The
    // levels must be back at 0 for the next case to use bbb1.
    fault_drives::clear_faults();
    while (tab_ebene > 0) tab_schliessen();
  }
}

}  // namespace
