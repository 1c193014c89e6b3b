/*
 * Gives the file-layer tests their drives: prepare maps the letters and clears faults and pending
 * errors, after which fresh_folder can make a folder on D:.
 */
#include "support/test_drives.h"

#include "platform/drives/files.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>

#include "platform/drives/files_posix.h"
#include "support/fault_drives.h"
#endif

namespace test_drives {

void prepare() {
#ifndef _WIN32
  static std::string d, e;
  if (d.empty()) {
    char dt[] = "/tmp/wx-drive-d-XXXXXX";
    char et[] = "/tmp/wx-drive-e-XXXXXX";
    d = ::mkdtemp(dt);
    e = ::mkdtemp(et);
    // Registered after d and e are constructed, so it runs before they are destroyed.
    std::atexit([] {
      std::filesystem::remove_all(d);
      std::filesystem::remove_all(e);
    });
  }
  fault_drives::reset();
  platform::posix::map_drive('D', d);
  platform::posix::map_drive('E', e);
  platform::posix::map_drive('F', d);
#endif
  platform::change_directory("D:\\");
  platform::io_result();
}

std::string fresh_folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  static int serial = 0;
  // The serial runs on across all tests, so a repeated test gets a new name: "Copy_1", then
  // "Copy_2".
  const std::string folder =
      std::string("D:\\") + info->name() + "_" + std::to_string(++serial);
  platform::create_folder(folder);
  EXPECT_EQ(platform::io_result(), 0) << "cannot create " << folder;
  return folder;
}

}  // namespace test_drives
