#include "cli/commands.h"

namespace cli {

// The dry run stands the setup on the posix stand-in for Windows drives; on Windows the
// real setup.exe is the run, so the tool has no such command there.
void add_simulate_command(CLI::App&, Context&) {}

}  // namespace cli
