// The "medium simulate" command of weiherix-medium, where the build has it.
#pragma once

namespace CLI {
class App;
}

namespace programs {

// Adds "simulate" below the tool's "medium" command; `exit_code` receives its result.
void add_simulate_command(CLI::App& medium, int& exit_code);

}  // namespace programs
