// Bash completion for the tool, written from its command tree, so that it offers exactly
// the commands and options the tool has.
#pragma once

#include <iosfwd>

namespace CLI {
class App;
}

namespace cli {

// A bash script that completes the commands and options of `app` (the program's name is
// app's name); any other word completes as a file name.
void write_bash_completion(const CLI::App& app, std::ostream& out);

}  // namespace cli
