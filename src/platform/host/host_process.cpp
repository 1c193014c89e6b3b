// What other programs need on every system, on top of the backend's ChildProgram.
#include "platform/host/host_process.h"

namespace platform::host {

HostResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int& exit_code) {
  ChildProgram child;
  if (HostResult error = child.start(program, args, folder)) return error;
  bool ended = false;
  return child.wait(ChildProgram::kForever, ended, exit_code);
}

}  // namespace platform::host
