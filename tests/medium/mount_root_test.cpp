// A medium built into the root of a file system of its own, as a USB stick is mounted:
// nothing of the build may need a rename from outside it. Root mounts a RAM file system
// there for the test; without the right to mount, the test is skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/medium_files.h"
#include "support/pe_program.h"

namespace {

class MountRoot : public MediumFiles {
 protected:
  void SetUp() override {
    fs::create_directories(Host("stick"));
    if (::mount("tmpfs", Path("stick").c_str(), "tmpfs", 0, "size=16m") != 0) {
      GTEST_SKIP() << "cannot mount a RAM file system (" << std::strerror(errno)
                   << "): the test needs root";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(Path("stick").c_str(), MNT_DETACH);
  }

  bool mounted_ = false;
};

TEST_F(MountRoot, AMediumIsBuiltIntoTheRootOfAMountedFileSystem) {
  const std::string setup = support::pe_program({.tail = "the vendor's own"});
  Write("stick/setup.exe", setup);
  ASSERT_EQ(Build("quelle", std::nullopt, "stick"), 0) << err_.str();
  EXPECT_EQ(Verify("stick"), 0) << err_.str();
  EXPECT_EQ(Read("stick/setup.exe"), setup);
  // Built again over the medium there.
  ASSERT_EQ(Build("quelle", std::nullopt, "stick"), 0) << err_.str();
  for (const auto& e : fs::directory_iterator(Host("stick"))) {
    EXPECT_FALSE(e.path().filename().string().starts_with("~wx-")) << e.path();
  }
  for (const auto& e : fs::directory_iterator(Host(""))) {
    EXPECT_EQ(e.path().filename().string().find("building"), std::string::npos) << e.path();
  }
}

}  // namespace
