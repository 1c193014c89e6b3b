// weiherix-medium: writes and checks the files that the WEIHERIX setup reads.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "programs/simulate.h"
#include "tools/archive_command.h"
#include "tools/backup_command.h"
#include "tools/exit_codes.h"
#include "tools/medium_command.h"
#include "tools/texts_command.h"

namespace {

int run(int argc, char** argv) {
  CLI::App app(
      "Writes and checks the files that the WEIHERIX setup reads: the message text file, "
      "the archive pair, backup sets and whole installation media.",
      "weiherix-medium");
  app.require_subcommand(1);

  int exit_code = tools::kExitOk;
  tools::add_texts_command(app, exit_code);
  tools::add_archive_command(app, exit_code);
  tools::add_backup_command(app, exit_code);
  CLI::App& medium = tools::add_medium_command(app, exit_code);
  programs::add_simulate_command(medium, exit_code);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has its own codes for every kind of parse error; scripts only need to know
    // that the command line was wrong. A call for help is not an error.
    return app.exit(e) == 0 ? tools::kExitOk : tools::kExitUsage;
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  return run(static_cast<int>(pointers.size()), pointers.data());
}
