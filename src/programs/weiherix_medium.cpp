// weiherix-medium: writes and checks the files that the WEIHERIX setup reads.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "formats/medium.h"
#include "formats/message_text.h"
#include "formats/stamm.h"
#include "platform/arguments.h"
#include "programs/completion.h"
#include "programs/simulate.h"
#include "tools/archive_command.h"
#include "tools/backup_command.h"
#include "tools/exit_codes.h"
#include "tools/medium_command.h"
#include "tools/texts_command.h"

namespace {

// The tool's version and the formats it writes, for a build log or a support call.
std::string version_text() {
  return "weiherix-medium " WX_VERSION "\nwrites: data version " +
         std::string(formats::kDatenVersion) + " (master record), message texts in records of " +
         std::to_string(formats::kMessageRecordSize) + " bytes, the archive pair " +
         std::string(formats::kKatalogDatei) + " / " + std::string(formats::kDatenDatei) +
         ", backup sets TEInnnnn.Wnn / TEInnnnn.nnn, the checksum list " +
         std::string(formats::kPruefsummenDatei);
}

// The words of the commands that were recognised, from the program's name on
// ("weiherix-medium archive"), and the last of them.
const CLI::App& deepest_command(const CLI::App& app, std::string& words) {
  words = app.get_name();
  const CLI::App* command = &app;
  for (std::vector<CLI::App*> below = command->get_subcommands(); !below.empty();
       below = command->get_subcommands()) {
    command = below.front();
    words += " " + command->get_name();
  }
  return *command;
}

// A wrong command line, said plainly: the word that is not known, or the commands that
// would be; CLI11's own text for everything else.
int usage_error(const CLI::App& app, const CLI::ParseError& e) {
  std::string words;
  const CLI::App& command = deepest_command(app, words);
  const std::vector<std::string> rest = command.remaining();
  if (!rest.empty()) {
    const char* what = rest.front().starts_with("-")         ? "unknown option"
                       : command.get_subcommands({}).empty() ? "unexpected argument"
                                                             : "unknown command";
    std::cerr << what << " '" << rest.front() << "'; see " << words << " --help\n";
  } else if (command.get_require_subcommand_min() > 0 && command.get_subcommands().empty()) {
    std::string names;
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    std::cerr << words << ": a command is required (" << names << "); see " << words << " --help\n";
  } else {
    std::cerr << e.what() << "; see " << words << " --help\n";
  }
  return tools::kExitUsage;
}

int run(int argc, char** argv) {
  CLI::App app(
      "Writes and checks the files that the WEIHERIX setup reads: the message text file, "
      "the archive pair, backup sets and whole installation media.",
      "weiherix-medium");
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", version_text());

  int exit_code = tools::kExitOk;
  tools::add_texts_command(app, exit_code);
  tools::add_archive_command(app, exit_code);
  tools::add_backup_command(app, exit_code);
  CLI::App& medium = tools::add_medium_command(app, exit_code);
  programs::add_simulate_command(medium, exit_code);

  // For the build, which installs the completion beside the tool: hidden from the help.
  app.add_flag_callback("--bash-completion",
                        [&app] {
                          programs::write_bash_completion(app, std::cout);
                          throw CLI::Success();
                        })
      ->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has its own codes for every kind of parse error; scripts only need to know
    // that the command line was wrong. A call for help or the version is not an error.
    if (e.get_exit_code() == 0) return app.exit(e);
    return usage_error(app, e);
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
