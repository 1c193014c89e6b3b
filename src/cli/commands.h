// The commands of weiherix-medium: each parses its command line into the options of an
// operation of src/medium/, runs it, and prints its result with the exit code of
// exit_codes.h. The files are the operations' to read and write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/exit_codes.h"
#include "medium/bundle_writer.h"
#include "medium/outcome.h"
#include "medium/sbom.h"

namespace CLI {
class App;
}

namespace cli {

// Where the commands print, and the exit code the chosen one leaves.
struct Context {
  std::ostream& out;
  std::ostream& err;
  // The text of --version, whose first line names the tool ("weiherix-medium 3.7.0").
  std::string_view version;
  int exit_code = kExitOk;
};

// Prints what the operation made good to out and its problems to err, a warning after
// "warning: ", each on a line of its own; the exit code of its outcome.
int finish(const medium::Outcome& outcome, Context& context);

// SOURCE_DATE_EPOCH, the time that the dates of what the tool writes take, so that a build
// can be repeated byte for byte: `seconds` when it is set. False, with the exit code of
// invalid input and a message, when it holds anything but a number of seconds since 1970.
bool source_date_epoch(Context& context, std::optional<std::int64_t>& seconds);

// Each registers a command with its subcommands; the chosen one stores its exit code.
void add_texts_command(CLI::App& app, Context& context);
void add_archive_command(CLI::App& app, Context& context);
void add_backup_command(CLI::App& app, Context& context);
// Returns the "medium" command, for the commands the tool adds on some platforms.
CLI::App& add_medium_command(CLI::App& app, Context& context);
// The options of a bill of materials of `target`, made by this tool and dated as
// SOURCE_DATE_EPOCH says, else now; false as source_date_epoch is.
bool sbom_options(Context& context, const std::filesystem::path& target,
                  medium::SbomOptions& options);
// "medium sbom".
void add_sbom_command(CLI::App& medium, Context& context);
// "medium release", below "medium".
void add_release_command(CLI::App& medium, Context& context);
// "medium simulate", where the build has it.
void add_simulate_command(CLI::App& medium, Context& context);

// --arch of the commands that take setup.exe and launcher.exe from a Windows build where
// `folder` (MEDIUM, SOURCE) has none.
void add_arch_option(CLI::App& command, medium::Breite& breite, const std::string& folder);

// The whole tool: parses the command line (UTF-8), runs the chosen command and returns its
// exit code. `version` is the text of --version.
int run(int argc, char** argv, std::string_view version, std::ostream& out, std::ostream& err);

}  // namespace cli
