// A program run with its input given and its output taken, on Windows: find.exe of the
// system reads its input and prints the lines it finds, and names a missing file on its
// error output.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_process.h"

namespace {

namespace host = platform::host;

const std::filesystem::path kFind = L"C:\\windows\\system32\\find.exe";

TEST(HostProcess, GivesTheInputAndTakesItsOutput) {
  std::string output;
  int code = -1;
  ASSERT_EQ(host::run_program_captured(kFind, {"PIN"}, "PIN 123456\r\nother\r\n", output, code),
            std::nullopt);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(output, "PIN 123456\r\n");
  // No input is an input that ends at once: nothing found.
  ASSERT_EQ(host::run_program_captured(kFind, {"PIN"}, "", output, code), std::nullopt);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output, "");
}

TEST(HostProcess, SaysWhatKeepsAProgramFromRunning) {
  std::string output;
  int code = -1;
  EXPECT_TRUE(host::run_program_captured(L"C:\\nonexistent\\program.exe", {}, "", output, code));
}

}  // namespace
