// The program's command line as UTF-8, which is what the tool's commands expect for paths
// and texts everywhere.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments of main, program name first. Windows hands main a narrow argv in the
// ANSI code page, which loses every character outside it; there they are taken from the
// wide command line instead.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace platform
