// The fixture the tool's tests share: a folder of the test's own (fresh, and removed
// afterwards), files in it by name, and the built weiherix-medium run as a process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <sstream>
#include <string>

#include "formats/archive.h"
#include "formats/medium.h"
#include "platform/host_files.h"

// Every entry below a folder by its relative path: its bytes, or "<folder>".
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    entries[e.path().lexically_relative(dir).string()] =
        e.is_directory() ? "<folder>" : platform::host::read_whole_file(e.path()).value_or("<unreadable>");
  }
  return entries;
}

// The entries in which two snapshots differ, one line each; empty when they are equal.
inline std::string Differences(const std::map<std::string, std::string>& got,
                               const std::map<std::string, std::string>& want) {
  std::string lines;
  for (const auto& [name, bytes] : got) {
    const auto it = want.find(name);
    if (it == want.end()) {
      lines += "  more: " + name + "\n";
    } else if (it->second != bytes) {
      lines += "  changed: " + name + "\n";
    }
  }
  for (const auto& [name, bytes] : want) {
    if (!got.contains(name)) lines += "  missing: " + name + "\n";
  }
  return lines;
}

class ToolTest : public testing::Test {
 protected:
  ToolTest() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("wx_tool_tests_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ToolTest() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes the file, making its folders; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  std::string Read(const std::string& name) const {
    return platform::host::read_whole_file(Path(name)).value_or("(missing)");
  }

  // Changes the catalog of the archive pair in `folder` (below the test's folder) in
  // place, as a damaged or hand-made medium would have it; the bytes after it stay.
  void EditKatalog(const std::string& folder, const std::function<void(formats::Catalog&)>& edit) {
    const std::string name = folder + "/" + std::string(formats::kKatalogDatei);
    const std::string bytes = Read(name);
    ASSERT_GE(bytes.size(), formats::kKatalogGroesse) << name;
    std::array<std::uint8_t, formats::kKatalogGroesse> raw;
    std::copy_n(bytes.begin(), raw.size(), raw.begin());
    formats::Catalog katalog = formats::decode_catalog(raw);
    edit(katalog);
    formats::encode_catalog(katalog, raw);
    Write(name, std::string(raw.begin(), raw.end()) + bytes.substr(raw.size()));
  }

  // Runs weiherix-medium with the given arguments, its output into the files "stdout" and
  // "stderr"; returns its exit code.
  int Run(const std::string& args) {
    const std::string command =
        std::string(WX_MEDIUM_EXE) + " " + args + " >" + Path("stdout") + " 2>" + Path("stderr");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::ostringstream out_, err_;

 private:
  std::filesystem::path dir_;
};
