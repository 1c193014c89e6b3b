// What only Windows has of a run below the temporary folder: the DACL of the folders and
// locks the run makes lets in no one but the user who runs it, also where the folder
// around them would hand its entries down to every user.
#include <gtest/gtest.h>

#include "platform/temp_run/temp_run.h"
#include "support/dacl_win32.h"
#include "support/host_folder.h"

namespace {

namespace run = platform::temp_run;

class TempRunWin32 : public support::HostFolderTest {};

// A folder made with the default security shows what the check tells apart: Wine gives
// everyone read access there, Windows hands down the entries of the folder around it.
TEST_F(TempRunWin32, TheRunsFoldersAndLocksLetInTheUserAlone) {
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(Path("privat"), made));
  run::LockFile lock;
  ASSERT_TRUE(lock.create(Path("privat.lock")));
  ASSERT_TRUE(CreateDirectoryW(support::Wide(Path("offen")).c_str(), nullptr));
  EXPECT_TRUE(support::UserAlone(Path("privat")));
  EXPECT_TRUE(support::UserAlone(Path("privat.lock")));
  EXPECT_FALSE(support::UserAlone(Path("offen")));
  EXPECT_TRUE(lock.remove());
}

}  // namespace
