// "weiherix-medium medium simulate": the dry run of the setup on a medium, printed for a
// vendor (or as JSON for a build server).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "simulation/simulation.h"

namespace CLI {
class App;
}

namespace simulation {

// The report: every window and message in order, the outcome, and the tree written.
void print_text(const Result& result, std::ostream& out);
void print_json(const Result& result, std::ostream& out);

// Parses the `--answer FORM=BUTTON` values into options; false with the message in err.
bool take_answers(const std::vector<std::string>& answers, Options& options, std::ostream& err);

// 0 when the run ended with the message of a finished installation, 1 otherwise. The run
// is a child process (scratch_run.h): out and err must be the process's own streams.
int run_medium_simulate(const Options& options, bool json, std::ostream& out, std::ostream& err);

// Adds "simulate" to the tool's "medium" command; the command stores its exit code.
void add_simulate_command(CLI::App& medium, int& exit_code);

}  // namespace simulation
