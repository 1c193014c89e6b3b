// The completion of a change that a killed run or a loss of power left in a working
// folder: completed when every new file is there, else rolled back, and the old files
// never removed while a new one is missing.
#include "medium/working_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_test.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

class WorkingFolderTest : public ToolTest {
 protected:
  // A change of A.DAT, B.DAT and C.DAT in "daten", recorded, with the old files and the
  // new ones where the case puts them.
  void Leave(const std::vector<std::string>& alt, const std::vector<std::string>& neu,
             const std::vector<std::string>& new_in_place) {
    fs::remove_all(Host("daten"));
    std::string record;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
      record += std::string("aside\t") + name + "\t" + name + "\n";
    }
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
      record += std::string("place\t") + name + "\t" + name + "\n";
    }
    Write("daten/~wx-restore.0/journal", record);
    fs::create_directories(Host("daten/~wx-restore.0/neu"));
    fs::create_directories(Host("daten/~wx-restore.0/alt"));
    for (const std::string& name : alt) Write("daten/~wx-restore.0/alt/" + name, "old " + name);
    for (const std::string& name : neu) Write("daten/~wx-restore.0/neu/" + name, "new " + name);
    for (const std::string& name : new_in_place) Write("daten/" + name, "new " + name);
    Write("daten/notiz.txt", "bleibt");
  }

  platform::host::HostResult FinishInterrupted() {
    done_.clear();
    return medium::WorkingFolder::finish_interrupted(At("daten"), "~wx-restore.", "restore", done_);
  }

  static support::Tree Files(const std::string& state) {
    support::Tree tree = {{"notiz.txt", "bleibt"}};
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) tree[name] = state + " " + name;
    return tree;
  }

  std::vector<std::string> done_;
};

TEST_F(WorkingFolderTest, ACompleteChangeIsCompletedAndAnIncompleteOneRolledBack) {
  const struct {
    std::string what;
    std::vector<std::string> alt, neu, new_in_place;
    std::string result;  // "new" or "old"
  } kCases[] = {
      {"the old files aside, no new one placed",
       {"A.DAT", "B.DAT", "C.DAT"},
       {"A.DAT", "B.DAT", "C.DAT"},
       {},
       "new"},
      {"one new file placed", {"A.DAT", "B.DAT", "C.DAT"}, {"B.DAT", "C.DAT"}, {"A.DAT"}, "new"},
      {"every new file placed, the old files going",
       {"C.DAT"},
       {},
       {"A.DAT", "B.DAT", "C.DAT"},
       "new"},
      {"two new files lost while they were placed",
       {"A.DAT", "B.DAT", "C.DAT"},
       {},
       {"A.DAT"},
       "old"},
      {"one new file lost before it was placed",
       {"A.DAT", "B.DAT", "C.DAT"},
       {"A.DAT", "B.DAT"},
       {},
       "old"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Leave(c.alt, c.neu, c.new_in_place);
    ASSERT_FALSE(FinishInterrupted());
    EXPECT_EQ(support::snapshot(Host("daten")), Files(c.result));
    EXPECT_EQ(done_,
              std::vector<std::string>{Path("daten/~wx-restore.0") + ": interrupted restore " +
                                       (c.result == "new" ? "completed" : "rolled back")});
  }
}

// A new file lost with the old one it replaces leaves neither state whole: nothing is
// removed, and the error says which file it is.
TEST_F(WorkingFolderTest, AFileLostOnBothSidesStopsWithNothingRemoved) {
  Leave({"A.DAT", "C.DAT"}, {"C.DAT"}, {"A.DAT"});
  const support::Tree before = support::snapshot(Host("daten"));
  const platform::host::HostResult error = FinishInterrupted();
  ASSERT_TRUE(error);
  EXPECT_EQ(platform::host::message(*error),
            Path("daten/B.DAT") + ": lost with its replacement: neither file is left");
  EXPECT_EQ(support::snapshot(Host("daten")), before);
  EXPECT_EQ(done_, std::vector<std::string>{});
}

}  // namespace
