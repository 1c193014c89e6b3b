// The command tree of weiherix-medium and its run.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/help.h"
#include "cli/man_page.h"
#include "cli/options.h"
#include "medium/signing.h"

namespace cli {

void add_commands(CLI::App& app, Context& context, std::string_view version) {
  app.name("weiherix-medium");
  app.description(
      "Writes and checks the files that the WEIHERIX setup reads: the message text file, "
      "the archive pair, backup sets and whole installation media.");
  // Set before the commands are added: each takes them over.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", std::string(version),
                       "Show the version and the formats the tool writes, and exit");
  app.add_flag("-q,--quiet", context.quiet,
               "Print errors only: no report of what was done or found, no warnings, no "
               "progress; what a command is asked to print (texts dump, a list) is printed")
      ->group(std::string(kEveryCommand));

  add_texts_command(app, context);
  add_archive_command(app, context);
  add_backup_command(app, context);
  CLI::App& medium = add_medium_command(app, context);
  add_sbom_command(medium, context);
  add_simulate_command(medium, context);

  // For the build, which installs the completion and the man page beside the tool: hidden
  // from the help.
  app.add_flag_callback("--bash-completion",
                        [&app, &context] {
                          write_bash_completion(app, context.values, context.out);
                          throw CLI::Success();
                        })
      ->group("");
  app.add_flag_callback("--man-page",
                        [&app, &context, version] {
                          write_man_page(app, version, context.out);
                          throw CLI::Success();
                        })
      ->group("");
}

int run(int argc, char** argv, std::string_view version, std::ostream& out, std::ostream& err,
        bool err_is_terminal) {
  CLI::App app;
  Context context{out, err, version, err_is_terminal};
  add_commands(app, context, version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has its own codes for every kind of parse error; scripts only need to know
    // that the command line was wrong. A call for help or the version is not an error.
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    // The command line may name a key's URI with its PIN.
    err << medium::hide_pins(usage_message(app, e)) << '\n';
    return kExitUsage;
  }
  return context.exit_code;
}

}  // namespace cli
