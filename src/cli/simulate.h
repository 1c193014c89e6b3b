// "weiherix-medium medium simulate": the dry run of the setup on a medium. The command line
// is the same on every system (simulate_command.cpp); the run is the Linux build's
// (simulate_run_posix.cpp), and the Windows build says where it runs (simulate_run_win32.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "cli/commands.h"

namespace cli {

struct SimulateRequest {
  std::string medium;               // as typed
  std::optional<std::string> data;  // a folder of data files, as typed
  std::optional<std::int64_t> free_bytes;
  std::map<std::string, std::string> answers;  // window: the button to click instead
};

// Runs the dry run and prints its report; the exit code.
int run_simulate(const SimulateRequest& request, Context& context);

}  // namespace cli
