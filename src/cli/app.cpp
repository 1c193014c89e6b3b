// The command tree of weiherix-medium and its run.
#include <CLI/CLI.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/man_page.h"
#include "medium/signing.h"

namespace cli {

namespace {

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
void print_usage_error(const CLI::App& app, const CLI::ParseError& e, std::ostream& err) {
  std::string words;
  const CLI::App& command = deepest_command(app, words);
  const std::vector<std::string> rest = command.remaining();
  if (!rest.empty()) {
    const char* what = rest.front().starts_with("-")         ? "unknown option"
                       : command.get_subcommands({}).empty() ? "unexpected argument"
                                                             : "unknown command";
    err << what << " '" << rest.front() << "'; see " << words << " --help\n";
  } else if (command.get_require_subcommand_min() > 0 && command.get_subcommands().empty()) {
    std::string names;
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    err << words << ": a command is required (" << names << "); see " << words << " --help\n";
  } else {
    err << e.what() << "; see " << words << " --help\n";
  }
}

// The same with the PINs of the command line hidden: it may name a key's URI with one.
int usage_error(const CLI::App& app, const CLI::ParseError& e, std::ostream& err) {
  std::ostringstream text;
  print_usage_error(app, e, text);
  err << medium::hide_pins(text.str());
  return kExitUsage;
}

}  // namespace

int run(int argc, char** argv, std::string_view version, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Writes and checks the files that the WEIHERIX setup reads: the message text file, "
      "the archive pair, backup sets and whole installation media.",
      "weiherix-medium");
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", std::string(version));

  Context context{out, err, version};
  add_texts_command(app, context);
  add_archive_command(app, context);
  add_backup_command(app, context);
  CLI::App& medium = add_medium_command(app, context);
  add_sbom_command(medium, context);
  add_simulate_command(medium, context);

  // For the build, which installs the completion and the man page beside the tool: hidden
  // from the help.
  app.add_flag_callback("--bash-completion",
                        [&app, &out] {
                          write_bash_completion(app, out);
                          throw CLI::Success();
                        })
      ->group("");
  app.add_flag_callback("--man-page",
                        [&app, &out, version] {
                          write_man_page(app, version, out);
                          throw CLI::Success();
                        })
      ->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has its own codes for every kind of parse error; scripts only need to know
    // that the command line was wrong. A call for help or the version is not an error.
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    return usage_error(app, e, err);
  }
  return context.exit_code;
}

}  // namespace cli
