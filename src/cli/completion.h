// Bash completion for the tool, written from its command tree, so that it offers exactly
// the commands and options the tool has, and the words an option's value may be.
#pragma once

#include <iosfwd>

#include "cli/commands.h"

namespace CLI {
class App;
}

namespace cli {

// A bash script that completes the commands and options of `app` (the program's name is
// app's name) and the values of the options in `values`; any other word completes as a
// file name.
void write_bash_completion(const CLI::App& app, const ValueWords& values, std::ostream& out);

}  // namespace cli
