// A program run with its input given and its output taken (posix): the input arrives whole
// and then ends, standard output and error both come back, and the exit code with them.
#include "platform/host/host_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = platform::host;

TEST(HostProcess, GivesTheInputAndTakesBothOutputs) {
  std::string output;
  int code = -1;
  ASSERT_EQ(host::run_program_captured("/bin/sh", {"-c", "echo in: $(cat); echo err >&2; exit 3"},
                                       "123456", output, code),
            std::nullopt);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(output, "in: 123456\nerr\n");
  // No input is an input that ends at once, never the terminal's.
  ASSERT_EQ(host::run_program_captured("/bin/sh", {"-c", "wc -c"}, "", output, code), std::nullopt);
  EXPECT_EQ(std::stoi(output), 0) << output;
  // A program that ends without reading its input does not end the caller.
  ASSERT_EQ(host::run_program_captured("/bin/true", {}, "unread", output, code), std::nullopt);
  EXPECT_EQ(code, 0);
}

TEST(HostProcess, SaysWhatKeepsAProgramFromRunning) {
  std::string output;
  int code = -1;
  const host::HostResult missing =
      host::run_program_captured("/nonexistent/program", {}, "", output, code);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->path, "/nonexistent/program");
  EXPECT_TRUE(host::run_program_captured(
      "/bin/true", {}, std::string(host::kMaxProgramInput + 1, 'x'), output, code));
}

}  // namespace
