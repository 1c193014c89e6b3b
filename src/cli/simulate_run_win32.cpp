#include <ostream>

#include "cli/simulate.h"

namespace cli {

// The dry run stands the setup on the posix stand-in for Windows drives, which Windows has
// no need of: there the real setup.exe is the run.
int run_simulate(const SimulateRequest&, Context& context) {
  context.err << "medium simulate runs on Linux only; on Windows, start setup.exe of the medium "
                 "(or the bundle) in a test machine instead\n";
  return kExitUsage;
}

}  // namespace cli
