// The commands of weiherix-medium: each parses its command line into the options of an
// operation of src/medium/, runs it, and prints its result with the exit code of
// exit_codes.h. The files are the operations' to read and write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"
#include "medium/bundle_writer.h"
#include "medium/outcome.h"
#include "medium/sbom.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli {

// The words an option's value may be, by option, for the completion to offer.
using ValueWords = std::map<const CLI::Option*, std::vector<std::string>>;

// Where the commands print, how the user asked them to, and the exit code the chosen one
// leaves.
struct Context {
  std::ostream& out;
  std::ostream& err;
  // The text of --version, whose first line names the tool ("weiherix-medium 3.7.0").
  std::string_view version;
  bool err_is_terminal = false;  // then long work shows its progress there
  int exit_code = kExitOk;
  bool quiet = false;  // --quiet: errors only
  bool json = false;   // --json: the report as JSON on out, and nothing else there
  ValueWords values;   // of the options that take one of a few words, for the completion

  // Where a command says what it did or found: out, or nowhere under --quiet or --json.
  std::ostream& report();
};

// Prints what the operation made good to the report and its problems to err, a warning
// after "warning: " (none under --quiet), each on a line of its own; the exit code of its
// outcome.
int finish(const medium::Outcome& outcome, Context& context);

// SOURCE_DATE_EPOCH, the time that the dates of what the tool writes take, so that a build
// can be repeated byte for byte: `seconds` when it is set. False, with the exit code of
// invalid input and a message, when it holds anything but a number of seconds since 1970.
bool source_date_epoch(Context& context, std::optional<std::int64_t>& seconds);

// After the problems of a check of `path` that failed, a last line on err that names it
// ("build/m1: not a sound medium"), unless each error names it already: a script that
// checks several media tells from the log which one failed.
void name_the_failed(const medium::Outcome& outcome, const std::string& path,
                     std::string_view verdict, Context& context);

// Gives the command the flag --json, which sets context.json.
void add_json_flag(CLI::App& command, Context& context);

// Each registers a command with its subcommands; the chosen one stores its exit code.
void add_texts_command(CLI::App& app, Context& context);
void add_archive_command(CLI::App& app, Context& context);
void add_backup_command(CLI::App& app, Context& context);
// Returns the "medium" command, for the commands that come on top of it.
CLI::App& add_medium_command(CLI::App& app, Context& context);
// The options of a bill of materials of `target`, made by this tool and dated as
// SOURCE_DATE_EPOCH says, else now; false as source_date_epoch is.
bool sbom_options(Context& context, const std::filesystem::path& target,
                  medium::SbomOptions& options);
// "medium sbom".
void add_sbom_command(CLI::App& medium, Context& context);
// "medium release", below "medium".
void add_release_command(CLI::App& medium, Context& context);

// --arch of the commands that take setup.exe and launcher.exe from a Windows build where
// `folder` (MEDIUM, SOURCE) has none.
void add_arch_option(CLI::App& command, Context& context, medium::Breite& breite,
                     const std::string& folder);

// "medium simulate"; the build of each system has its own run of it.
void add_simulate_command(CLI::App& medium, Context& context);

// The tool's whole command tree on `app`, its name and description, its options, and its
// hidden flags that write the completion and the man page; `version` is the text of
// --version.
void add_commands(CLI::App& app, Context& context, std::string_view version);

// The whole tool: parses the command line (UTF-8), runs the chosen command and returns its
// exit code. `err_is_terminal` says whether err shows on a terminal.
int run(int argc, char** argv, std::string_view version, std::ostream& out, std::ostream& err,
        bool err_is_terminal = false);

}  // namespace cli
