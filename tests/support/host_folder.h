// A test that works in a host folder of its own: fresh when the test starts, removed
// afterwards, with files in it written and read by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace support {

class HostFolderTest : public testing::Test {
 protected:
  HostFolderTest() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // A number of its own, so that test programs run side by side keep apart.
    static const unsigned run = std::random_device{}();
    dir_ = std::filesystem::temp_directory_path() /
           ("wx_tests_" + std::to_string(run) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~HostFolderTest() override { std::filesystem::remove_all(dir_); }

  // In the system's own separators, as the tool names the paths it makes.
  std::string Path(const std::string& name) const {
    const std::u8string path =
        (dir_ / std::filesystem::path(std::u8string(name.begin(), name.end())))
            .make_preferred()
            .u8string();
    return std::string(path.begin(), path.end());
  }

  // Writes the file, making its folders; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(Host(name).parent_path());
    std::ofstream(Host(name), std::ios::binary) << bytes;
    return Path(name);
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing)";
  }

  // The host path of a file below the folder, its name in UTF-8 on every system.
  std::filesystem::path Host(const std::string& name) const {
    const std::string path = Path(name);
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace support
