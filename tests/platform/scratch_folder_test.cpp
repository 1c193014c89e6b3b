// The scratch folders of the tool's runs, against the system itself: natively on posix and
// under Wine on Windows. A run's folder comes with its lock and goes with it; what a run
// that could not clean up left is removed by the next one, and nothing of a run that
// still runs, nor anything that is no such folder, is touched.
#include "platform/host/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_folder.h"

namespace {

namespace host = platform::host;
namespace fs = std::filesystem;

class ScratchFolders : public support::HostFolderTest {
 protected:
  fs::path In() const { return host::path_from_utf8(Path("")); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(In())) {
      names.push_back(host::utf8_of(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ScratchFolders, AFolderComesAndGoesWithItsLock) {
  host::ScratchFolder first, second;
  ASSERT_EQ(first.make(In(), "wx-test-"), std::nullopt);
  ASSERT_EQ(second.make(In(), "wx-test-"), std::nullopt);
  EXPECT_EQ(first.path(), In() / "wx-test-1");
  EXPECT_EQ(second.path(), In() / "wx-test-2");
  Write("wx-test-1/inhalt/datei", "unpacked");
  EXPECT_EQ(Names(), (std::vector<std::string>{"wx-test-1", "wx-test-1.lock", "wx-test-2",
                                               "wx-test-2.lock"}));
  EXPECT_EQ(first.remove(), std::nullopt);
  EXPECT_TRUE(first.path().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"wx-test-2", "wx-test-2.lock"}));
  // Another run's folder stays while it holds its lock; a new one takes the next number.
  host::ScratchFolder third;
  ASSERT_EQ(third.make(In(), "wx-test-"), std::nullopt);
  EXPECT_EQ(third.path(), In() / "wx-test-1");
  EXPECT_TRUE(fs::exists(In() / "wx-test-2"));
}

// What runs that were killed left: each folder whose lock nobody holds goes with its lock,
// a lock alone goes; a folder in use, a folder without a lock and every other name stay.
TEST_F(ScratchFolders, TheNextRunRemovesWhatRunsThatNoLongerRunLeft) {
  Write("wx-test-1/setup.exe", "left by a killed run");
  Write("wx-test-1.lock", "");
  Write("wx-test-2/setup.exe", "in use");
  platform::temp_run::LockFile in_use;
  ASSERT_TRUE(in_use.create(Path("wx-test-2.lock")));
  Write("wx-test-3/setup.exe", "a run that has made its folder and not yet its lock");
  Write("wx-test-4.lock", "");
  Write("wx-test-05.lock", "");  // not a name a run makes
  Write("wx-andere-1/x", "another prefix");
  Write("wx-andere-1.lock", "");
  host::ScratchFolder scratch;
  ASSERT_EQ(scratch.make(In(), "wx-test-"), std::nullopt);
  EXPECT_EQ(scratch.path(), In() / "wx-test-1");
  EXPECT_FALSE(fs::exists(In() / "wx-test-1/setup.exe"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"wx-andere-1", "wx-andere-1.lock", "wx-test-05.lock",
                                               "wx-test-1", "wx-test-1.lock", "wx-test-2",
                                               "wx-test-2.lock", "wx-test-3"}));
  EXPECT_EQ(Read("wx-test-2/setup.exe"), "in use");
}

}  // namespace
