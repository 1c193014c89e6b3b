// Ending the process on Linux: for the tool a real end with the exit code, for a test that
// has reset the virtual process an exception it can catch.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/process_virtual.h"

namespace {

TEST(ProcessEnd, EndsTheProcessWithItsCodeUnlessATestWatches) {
  // A fresh process for the end: this one's stand-in may have been reset by another test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int code : {0, 3}) {
    EXPECT_EXIT(platform::end_process(code), ::testing::ExitedWithCode(code), "") << code;
  }
}

TEST(ProcessEnd, AfterAResetTheTestSeesTheEndAndItsCode) {
  platform::virtual_process::reset();
  for (const int code : {0, 7}) {
    try {
      platform::end_process(code);
      ADD_FAILURE() << "the process went on";
    } catch (const platform::virtual_process::ProcessEnded& e) {
      EXPECT_EQ(e.exit_code, code);
    }
  }
}

}  // namespace
