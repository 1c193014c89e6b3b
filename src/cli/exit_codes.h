// Exit codes of weiherix-medium, the same for every subcommand, so that scripts building a
// medium can tell bad input from a bad command line.
#pragma once

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitInvalid = 1;  // invalid input or a failed read or write
constexpr int kExitUsage = 2;    // the command line itself is wrong

}  // namespace cli
