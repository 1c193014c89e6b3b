// Drives for the file-layer tests. On Linux the test maps drive letters to fresh host
// folders itself; under Wine, scripts/wine-tests links D: and E: to fresh folders of a new
// prefix, F: to the same folder as D:, and leaves Q: unlinked. Each test works in a folder
// of its own on D:.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_drives {

// Maps D:, E: and F: (the same folder as D:) (posix), makes D: current; Q: is never a
// drive.
void prepare();

// A new, empty folder on D: named after the running test: "D:\<name>".
std::string fresh_folder();

// A test that works in a fresh folder of its own on D:, the current drive.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare();
    dir_ = fresh_folder();
  }
  std::string path(std::string_view name) const { return dir_ + "\\" + std::string(name); }

  std::string dir_;
};

}  // namespace test_drives
