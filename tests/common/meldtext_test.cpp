// The message text store: loading the index, lookups, "$$$" and the missing-text report.
#include "common/meldtext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/zustand.h"
#include "formats/message_text.h"
#include "formats/used_texts.h"
#include "medium/texts.h"
#include "platform/drives/files.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/system_test.h"
#include "support/test_drives.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using formats::MessageRecord;
using Records = std::vector<MessageRecord>;

namespace {

// One record of each category, as the smallest file that loads.
Records seven_categories() {
  // A file loads when it has exactly seven categories, in blocks of one letter. Tests that add a
  // record insert it inside the block of its letter, since the block's place matters.
  return {{'E', 1, "Fehler"}, {'F', 1, "Frage"}, {'H', 1, "Hilfe"}, {'I', 1, "Hinweis"},
          {'K', 1, "K"},      {'T', 1, "Titel"}, {'U', 1, "Kopf"}};
}

class Meldtext : public test_drives::DriveTest {
 protected:
  void SetUp() override {
    // The reset comes first so that the mode set on the next line is not undone by it.
    support::reset_all();
    oeffnungsmodus = 0;  // read only, as during the installation, so the test may rewrite it
    DriveTest::SetUp();
    // The folder argument holds 20 characters; the test's folder is made current instead.
    ASSERT_TRUE(platform::change_directory(dir_));
  }
  void TearDown() override { support::reset_all(); }

  // Writes the bytes untouched, with a record length of 1, so that tests can also produce damaged
  // files. The file is closed before the store opens it.
  void write_bytes(const std::string& bytes) {
    platform::RecordFile f;
    ASSERT_TRUE(f.create(dir_ + "\\text.txt", 1)) << platform::io_result();
    f.block_write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(f.close());
  }
  // Takes the same way as a real start: records are encoded to a file and read back through the
  // index. The result is that of textindex_laden, so failing files can be tested as well.
  bool load(const Records& records) {
    write_bytes(medium::encode_text_file(records));
    return textindex_laden(".");
  }
  // A file with `text` as E 100, and textfehler_melden as after the program start.
  void LoadE100(std::string_view text) {
    Records r = seven_categories();
    // Put at the front, E 100 stands next to E 1 and the E block stays in one piece.
    r.insert(r.begin(), MessageRecord{'E', 100, std::string(text)});
    ASSERT_TRUE(load(r));
    // Switched on after loading, so a lookup that fails in the test body opens the report window.
    textfehler_melden = true;
  }
};

TEST_F(Meldtext, SevenCategoriesLoadAndOtherFilesFail) {
  ASSERT_TRUE(load(seven_categories()));
  EXPECT_EQ(io_fehler, 0);
  EXPECT_EQ(textsatz_lesen('U', 1).text.view(), "Kopf");

  struct Case {
    const char* what;
    Records records;
  };
  Records without_k = seven_categories();
  // Index 4 is the K record.
  without_k.erase(without_k.begin() + 4);
  Records eight = seven_categories();
  eight.push_back({'V', 1, "zu viel"});
  Records too_many = seven_categories();
  // 4994 extra records and the seven make 5001, one more than fits. The counterpart below adds
  // 4993 and reaches 5000.
  too_many.insert(too_many.begin(), 4994, MessageRecord{'E', 2, "x"});
  const Case cases[] = {{"six categories", without_k},
                        {"eight categories", eight},
                        {"empty file", {}},
                        {"5001 records", too_many}};
  for (const auto& c : cases) {
    EXPECT_FALSE(load(c.records)) << c.what;
    // E 1 was found in the file loaded first and is not one of the built-in texts. Finding it here
    // would mean that the old index survived the failed load.
    EXPECT_FALSE(textsatz_lesen('E', 1).gefunden) << c.what << ": nothing is found after a failure";
    EXPECT_TRUE(fault_drives::open_host_files().empty())
        << c.what << ": a file that failed to load is not held open";
  }
  Records exactly = seven_categories();
  exactly.insert(exactly.begin(), 4993, MessageRecord{'E', 2, "x"});
  EXPECT_TRUE(load(exactly)) << "5000 records fit";
}

// The file ends after its last whole record: a Ctrl-Z, a line end or a cut record behind it
// is no record and no reason to refuse the texts.
TEST_F(Meldtext, BytesAfterTheLastWholeRecordAreNoRecord) {
  // Shorter than a record in all three cases. "Erest" even begins with a valid category letter, so
  // the length and not the content must decide.
  for (const std::string tail : {"\x1a", "\r\n", "Erest"}) {
    SCOPED_TRACE(testing::PrintToString(tail));
    write_bytes(medium::encode_text_file(seven_categories()) + tail);
    EXPECT_TRUE(textindex_laden("."));
    EXPECT_EQ(textsatz_lesen('U', 1).text.view(), "Kopf");
  }
}

TEST_F(Meldtext, UnreadableFilesFail) {
  EXPECT_FALSE(textindex_laden(".\\nix"));
  // A missing folder gives 3 and a missing file in an existing folder gives 2; callers can read
  // the difference from io_fehler.
  EXPECT_EQ(io_fehler, 3);
  platform::delete_file(dir_ + "\\text.txt");
  EXPECT_FALSE(textindex_laden("."));
  EXPECT_EQ(io_fehler, 2);
}

TEST_F(Meldtext, FirstOfTwoEqualNumbersWins) {
  Records r = seven_categories();
  // The numbers are neither sorted nor unique, so a lookup may not rely on order within a
  // category.
  r.insert(r.begin(), {{'E', 100, "erster"}, {'E', 7, "x"}, {'E', 100, "zweiter"}});
  ASSERT_TRUE(load(r));
  EXPECT_EQ(textsatz_lesen('E', 100).text.view(), "erster");
  EXPECT_FALSE(textsatz_lesen('I', 100).gefunden) << "numbers belong to their category";
  EXPECT_FALSE(textsatz_lesen('X', 1).gefunden);
}

TEST_F(Meldtext, ARecordMustCarryTheLetterItIsLookedUpBy) {
  Records r = seven_categories();
  // The load succeeds, so the stray A is not counted as an eighth category. The lookup for E 5
  // meets the right number in the E block but the wrong letter, and must refuse it.
  r.insert(r.begin() + 1, MessageRecord{'A', 5, "falscher Buchstabe"});  // stays in E
  ASSERT_TRUE(load(r));
  EXPECT_FALSE(textsatz_lesen('E', 5).gefunden);
}

TEST_F(Meldtext, ALengthByteAbove90CountsAs90) {
  std::string bytes = medium::encode_text_file(seven_categories());
  // A record starts with its letter and a number of two bytes, so offset 3 is the length byte of
  // the first one.
  bytes[3] = static_cast<char>(200);  // E 1
  write_bytes(bytes);
  ASSERT_TRUE(textindex_laden("."));
  const auto t = textsatz_lesen('E', 1);
  EXPECT_EQ(t.text.size(), 90u);
  // Just the first six characters are compared, because the remaining 84 are whatever filled the
  // record behind the word.
  EXPECT_EQ(t.text.view().substr(0, 6), "Fehler");
}

TEST_F(Meldtext, AMissingTextIsReported) {
  LoadE100("x");
  std::string label;
  support::answer_next_message(label);
  // The caller still gets an empty text after the report was closed, so a missing caption does not
  // stop the program.
  EXPECT_TRUE(meldtext('T', 965, "").empty());
  // The report's window misses its own captions too; they are not reported again.
  ASSERT_EQ(ui::robot::shown().size(), 1u);
  EXPECT_EQ(ui::robot::shown()[0].caption, "TEXTDAT-Fehler");
  EXPECT_EQ(label, "TEXTDAT not ok.:T 965");
  EXPECT_EQ(taste, 13);
}

TEST_F(Meldtext, AMissingHelpLineIsSilent) {
  LoadE100("x");
  // Reporting is switched on, yet a missing line of category H opens no window: help pages may
  // have gaps.
  EXPECT_TRUE(meldtext('H', 9655, "").empty());
  EXPECT_TRUE(ui::robot::shown().empty());
}

// Before a text file has loaded, and after one failed to load, the texts of the setup are
// built in, worded as in the shipped file; any other number finds nothing, unreported.
TEST_F(Meldtext, WithoutALoadedFileTheSetupsTextsAreBuiltIn) {
  EXPECT_TRUE(meldtext('E', 1, "p").empty());
  EXPECT_TRUE(fehlertext(1).empty());
  EXPECT_TRUE(meldtext('K', 9603, "").empty()) << "the number of a used text, another letter";
  EXPECT_TRUE(ui::robot::shown().empty());

  const struct {
    const char* what;
    std::function<void()> state;
  } kStates[] = {
      {"never loaded", [] {}},
      {"the load failed",
       [&] {
         EXPECT_FALSE(load({{'E', 1, "nur eine Kategorie"}}));
       }},
      {"a file that loaded, then forgotten",
       [&] {
         EXPECT_TRUE(load(seven_categories()));
         textindex_leeren();
       }},
  };
  for (const auto& st : kStates) {
    SCOPED_TRACE(st.what);
    st.state();
    for (const auto& u : formats::used_texts()) {
      const Textsatz satz = textsatz_lesen(u.category, u.number);
      EXPECT_TRUE(satz.gefunden) << u.category << u.number;
      EXPECT_EQ(satz.text.view(), support::SystemTest::text(u.category, u.number))
          << u.category << u.number;
    }
  }
  // The built-in texts take their parameter like those of the file.
  fehler_param = "KUNDEN.DAT";
  EXPECT_EQ(fehlertext(9404).view(),
            support::SystemTest::text('E', 9404).replace(
                support::SystemTest::text('E', 9404).find("$$$"), 3, "KUNDEN.DAT"));
  // A loaded file answers on its own, without the built-in texts.
  ASSERT_TRUE(load(seven_categories()));
  // With reporting off the missing text gives an empty result without a window that the test would
  // have to answer. The loaded file has no title but T 1, so a text for T 9610 could come from
  // nowhere but the built-in ones.
  textfehler_melden = false;
  EXPECT_TRUE(meldtext('T', 9610, "").empty());
}

TEST_F(Meldtext, ThePlaceholderTakesTheParameter) {
  struct Case {
    const char* text;
    std::string parameter;
    std::string result;
  };
  const std::string p100(100, 'p');
  const std::string tail(120, 't');
  // The first placeholder alone is replaced, so a second one stays in the text. A parameter of 100
  // characters is cut to 80, and an empty one removes the placeholder.
  const Case cases[] = {
      {"Laufwerk $$$ ist voll", "D", "Laufwerk D ist voll"},
      {"ohne Platzhalter", "D", "ohne Platzhalter"},
      {"$$$ und $$$", "eins", "eins und $$$"},
      {"$$$", p100, std::string(80, 'p')},
      {"$$$", "", ""},
  };
  for (const auto& c : cases) {
    LoadE100(c.text);
    EXPECT_EQ(meldtext('E', 100, c.parameter).view(), c.result) << c.text;
  }
  // At most 99 characters after the placeholder, then cut to 164.
  LoadE100("a$$$" + std::string(86, 't'));
  EXPECT_EQ(meldtext('E', 100, p100).view(), "a" + std::string(80, 'p') + std::string(83, 't'));
}

TEST_F(Meldtext, TheFamilyUsesAndEmptiesItsParameter) {
  // H 1 and K 1 are there because the file needs all seven categories to load.
  Records r = {{'E', 5, "E $$$"}, {'F', 5, "F $$$"}, {'H', 1, "H"},    {'I', 5, "I $$$"},
               {'K', 1, "K"},     {'T', 5, "T $$$"}, {'U', 5, "U $$$"}};
  ASSERT_TRUE(load(r));
  fehler_param = "e";
  frage_param = "f";
  hinweis_param = "i";
  beschrift_param = "t";
  hilfe_param = "h";
  EXPECT_EQ(fehlertext(5).view(), "E e");
  EXPECT_EQ(fragetext(5).view(), "F f");
  EXPECT_EQ(hinweistext(5).view(), "I i");
  EXPECT_EQ(beschriftung(5).view(), "T t");
  // A heading has no parameter of its own, so its placeholder is replaced by nothing and just "U "
  // is left.
  EXPECT_EQ(ueberschrift(5).view(), "U ");
  EXPECT_TRUE(fehler_param.empty() && frage_param.empty() && hinweis_param.empty() &&
              beschrift_param.empty());
  EXPECT_EQ(hilfe_param.view(), "h") << "help lines never empty their parameter";
  // The call above emptied hinweis_param, so the same text now comes without it.
  EXPECT_EQ(hinweistext(5).view(), "I ") << "the parameter is used once";
}

TEST_F(Meldtext, ResultsAreCutToTheirCapacity) {
  Records r = seven_categories();
  r.insert(r.begin(), MessageRecord{'E', 9, "$$$"});
  r.insert(r.begin() + 5, MessageRecord{'I', 9, "$$$" + std::string(87, 'i')});
  ASSERT_TRUE(load(r));
  fehler_param = std::string(50, 'e');
  hinweis_param = std::string(50, 'h');
  EXPECT_EQ(fehlertext(9).size(), 50u);
  // 50 characters of parameter and the 87 behind the placeholder give 137, so a finished text may
  // be longer than the 90 a record holds.
  EXPECT_EQ(hinweistext(9).size(), 137u);
}

TEST_F(Meldtext, EveryTextTheProgramUsesIsInTheShippedFile) {
  // Read as binary so that line ends and umlauts reach the parser byte for byte.
  std::ifstream in(WX_TEXT_SOURCE, std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), {});
  const auto parsed = medium::parse_text_source(source, "texte.tsv");
  // Compared as a list and not just by its size, so a failure prints the parser's messages.
  ASSERT_EQ(parsed.errors, std::vector<std::string>{});
  ASSERT_TRUE(load(parsed.records));
  textfehler_melden = true;
  for (const auto& u : formats::used_texts()) {
    // Going through meldtext with reporting on catches a gap twice: the result is empty, and
    // letters other than H also open a report window, which the last check would count.
    EXPECT_FALSE(meldtext(u.category, u.number, "").empty()) << u.category << u.number;
  }
  EXPECT_TRUE(ui::robot::shown().empty());
}

}  // namespace
