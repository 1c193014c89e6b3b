// The replacement of a set by a new one of the same number: the old set or the new one
// whole at every step, taken back whole, and a half-done replacement shown and made good
// as the new set once its header has its own name.
#include "medium/set_replacement.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "support/tool_test.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;
namespace host = platform::host;

class SetReplacementTest : public ToolTest {
 protected:
  SetReplacementTest() {
    Write("sets/TEI00001.001", "old data");
    Write("sets/TEI00001.SUM", "old list");
    Write("sets/TEI00001.W01", "old header");
    Write("sets/anderes.txt", "the user's own");
  }

  // The new set written beside the old one under its own names, as the save writes it.
  void WriteNew(medium::SetReplacement& replacement) {
    ASSERT_FALSE(host::write_file_replacing(replacement.neu_daten(), "new data"));
    const std::string kopf = "new header";
    ASSERT_TRUE(replacement.finish_new(formats::as_bytes(kopf), "new list", outcome_))
        << support::problem_text(outcome_);
  }

  support::Tree Sets() const { return support::snapshot(Host("sets")); }

  // The old set and the user's file beside it.
  static support::Tree OldSet() {
    return {{"TEI00001.001", "old data"},
            {"TEI00001.SUM", "old list"},
            {"TEI00001.W01", "old header"},
            {"anderes.txt", "the user's own"}};
  }

  medium::Outcome outcome_;
};

TEST_F(SetReplacementTest, TheNewSetTakesTheNamesAndTheOldOneGoes) {
  const support::Tree before = Sets();
  {
    medium::SetReplacement replacement(At("sets"), "TEI00001");
    WriteNew(replacement);
    ASSERT_TRUE(replacement.put_in_place(outcome_)) << support::problem_text(outcome_);
    EXPECT_FALSE(replacement.remove_old());
  }
  const support::Tree after = Sets();
  EXPECT_EQ(after, (support::Tree{{"TEI00001.001", "new data"},
                                  {"TEI00001.SUM", "new list"},
                                  {"TEI00001.W01", "new header"},
                                  {"anderes.txt", "the user's own"}}));
  EXPECT_NE(after, before);
}

TEST_F(SetReplacementTest, ARollBackBringsTheOldSetBackWhole) {
  const support::Tree before = Sets();
  {
    medium::SetReplacement replacement(At("sets"), "TEI00001");
    WriteNew(replacement);
    ASSERT_TRUE(replacement.put_in_place(outcome_));
    EXPECT_TRUE(replacement.roll_back());
  }
  EXPECT_EQ(Sets(), before);
  {
    // One that goes without being placed takes its new files with it.
    medium::SetReplacement replacement(At("sets"), "TEI00001");
    WriteNew(replacement);
  }
  EXPECT_EQ(Sets(), before);
}

TEST_F(SetReplacementTest, AFolderInTheWayStopsItBeforeAnyMove) {
  fs::remove(Host("sets/TEI00001.SUM"));
  Write("sets/TEI00001.SUM/x", "a folder");
  const support::Tree before = Sets();
  {
    medium::SetReplacement replacement(At("sets"), "TEI00001");
    WriteNew(replacement);
    EXPECT_FALSE(replacement.put_in_place(outcome_));
  }
  EXPECT_EQ(support::problem_text(outcome_),
            Path("sets/TEI00001.SUM") + ": a folder is in the way\n");
  EXPECT_EQ(Sets(), before);
}

// A save killed at each of its steps: until the new header has its own name the folder
// shows the old set and the next save rolls back; from then on it shows the new set and
// the next save completes it. Either way nothing of the save is left.
TEST_F(SetReplacementTest, AKilledReplacementIsShownAndMadeGoodAsTheSetItShows) {
  const struct {
    std::vector<std::pair<std::string, std::string>> files;  // below sets/, beside the old set
    std::vector<std::string> gone;                           // of the old set
    bool complete;
  } kCases[] = {
      {{{"~wx-save.TEI00001.001", "new data"}}, {}, false},
      {{{"~wx-save.TEI00001.001", "new data"}, {"~wx-save.TEI00001.SUM.tmp", "new"}}, {}, false},
      {{{"~wx-save.TEI00001.001", "new data"},
        {"~wx-save.TEI00001.SUM", "new list"},
        {"~wx-save.TEI00001.W01", "new header"}},
       {},
       true},
      {{{"~wx-save.TEI00001.001", "new data"},
        {"~wx-save.TEI00001.SUM", "new list"},
        {"~wx-save.TEI00001.W01", "new header"},
        {"~wx-alt.TEI00001.W01", "old header"},
        {"~wx-alt.TEI00001.SUM", "old list"}},
       {"TEI00001.W01", "TEI00001.SUM"},
       true},
      {{{"TEI00001.001", "new data"},
        {"~wx-save.TEI00001.SUM", "new list"},
        {"~wx-save.TEI00001.W01", "new header"},
        {"~wx-alt.TEI00001.W01", "old header"},
        {"~wx-alt.TEI00001.SUM", "old list"},
        {"~wx-alt.TEI00001.001", "old data"}},
       {"TEI00001.W01", "TEI00001.SUM"},
       true},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = kCases[i];
    fs::remove_all(Host("sets"));
    for (const auto& [name, bytes] : OldSet()) Write("sets/" + name, bytes);
    for (const std::string& name : c.gone) fs::remove(Host("sets/" + name));
    for (const auto& [name, bytes] : c.files) Write("sets/" + name, bytes);

    std::vector<fs::directory_entry> entries;
    ASSERT_FALSE(host::list_folder(At("sets"), entries));
    const std::vector<medium::InterruptedSave> shown =
        medium::interrupted_saves(At("sets"), entries);
    ASSERT_EQ(shown.size(), c.complete ? 1u : 0u);
    if (c.complete) {
      EXPECT_EQ(Read("sets/" + host::utf8_of(shown[0].kopf.filename())), "new header");
      EXPECT_EQ(Read("sets/" + host::utf8_of(shown[0].summen.filename())), "new list");
      // Once the new data file has the set's name, the set's own name is its data file.
      const fs::path daten = shown[0].daten.empty() ? At("sets/TEI00001.001") : shown[0].daten;
      EXPECT_EQ(Read("sets/" + host::utf8_of(daten.filename())), "new data");
    }

    medium::Outcome made_good;
    ASSERT_TRUE(medium::finish_interrupted_saves(At("sets"), made_good))
        << support::problem_text(made_good);
    EXPECT_EQ(made_good.done, std::vector<std::string>{std::string("TEI00001: interrupted save ") +
                                                       (c.complete ? "completed" : "rolled back")});
    support::Tree expected = OldSet();
    if (c.complete) {
      expected = {{"TEI00001.001", "new data"},
                  {"TEI00001.SUM", "new list"},
                  {"TEI00001.W01", "new header"},
                  {"anderes.txt", "the user's own"}};
    }
    EXPECT_EQ(Sets(), expected);
  }
}

TEST(SetFileNames, TheNamesOfASetsFilesAndTheirNumbers) {
  EXPECT_EQ(medium::file_of_a_set("TEI00012.001"), 12u);
  EXPECT_EQ(medium::file_of_a_set("tei00012.w01"), 12u);
  EXPECT_EQ(medium::file_of_a_set("TEI00012.sum"), 12u);
  EXPECT_EQ(medium::file_of_a_set("TEI00012.002"), std::nullopt);
  EXPECT_EQ(medium::file_of_a_set("~wx-save.TEI00012.001"), std::nullopt);
}

}  // namespace
