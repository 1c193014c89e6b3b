// The fixture the tool's tests share: a folder of the test's own (fresh, and removed
// afterwards), files in it by name, and the built weiherix-medium run as a process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/tool_files.h"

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
    return tools::read_whole_file(Path(name)).value_or("(missing)");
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
