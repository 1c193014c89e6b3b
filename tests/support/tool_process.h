// The built weiherix-medium run as a process in a test's folder (posix).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/tool_test.h"

// A fixture of the tool's tests that runs the tool as well.
template <class Fixture>
class WithTool : public Fixture {
 protected:
  // Runs weiherix-medium (the built one, or a copy of it at `program`) with the given
  // arguments (and environment variables, "NAME=value ..."), its output into the files
  // "stdout" and "stderr"; returns its exit code.
  int Run(const std::string& args, const std::string& env = "",
          const std::string& program = WX_MEDIUM_EXE) {
    const std::string command = env + " " + program + " " + args + " >" + this->Path("stdout") +
                                " 2>" + this->Path("stderr");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

using ToolProcessTest = WithTool<ToolTest>;
