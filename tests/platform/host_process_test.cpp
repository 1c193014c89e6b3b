// Helper programs of the tool: their output kept to themselves when asked, and handed back
// whole, for the message of one that failed; on posix systems and on Windows alike.
#include "platform/host/host_process.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = platform::host;

// The helper program of the next test: this test program, running only this test, which
// writes to its standard output and error and fails.
TEST(HostProcess, DISABLED_ChildSpeaksAndFails) {
  std::cout << "eins" << std::endl;
  std::cerr << "zwei" << std::endl;
  ADD_FAILURE() << "as it should";
}

TEST(HostProcess, KeptOutputComesBackWithTheExitCode) {
  const std::optional<std::filesystem::path> self = host::own_program();
  ASSERT_TRUE(self);
  int code = 0;
  std::string output;
  ASSERT_FALSE(host::run_program(*self,
                                 {"--gtest_filter=HostProcess.DISABLED_ChildSpeaksAndFails",
                                  "--gtest_also_run_disabled_tests"},
                                 {}, code, &output));
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("eins"), std::string::npos) << output;
  EXPECT_NE(output.find("zwei"), std::string::npos) << output;
}

TEST(HostProcess, AFailureQuotesTheLastLines) {
  EXPECT_EQ(host::program_failure("xorriso", 5, "banner\n\none\r\ntwo \nthree\nfour\nfive\nsix"),
            "xorriso failed with exit code 5\n  two\n  three\n  four\n  five\n  six");
  EXPECT_EQ(host::program_failure("osslsigncode", 1, ""), "osslsigncode failed with exit code 1");
}

}  // namespace
