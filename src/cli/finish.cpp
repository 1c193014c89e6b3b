/*
 * Turns the outcome of an operation into printed lines and an exit code, and settles which stream
 * gets what. Results go through Context::report, which --quiet and --json silence; problems go to
 * err, where --json does not hide them and --quiet drops only the warnings.
 */
#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/commands.h"

namespace cli {

std::ostream& Context::report() {
  // A stream without a buffer takes everything and writes nothing.
  static std::ostream nowhere(nullptr);
  return quiet || json ? nowhere : out;
}

int finish(const medium::Outcome& outcome, Context& context) {
  for (const std::string& line : outcome.done) context.report() << line << '\n';
  for (const medium::Problem& p : outcome.problems) {
    const bool warning = p.severity == medium::Problem::Severity::warning;
    if (warning && context.quiet) continue;
    context.err << (warning ? "warning: " : "") << p.text << '\n';
  }
  return outcome.ok() ? kExitOk : kExitInvalid;
}

void name_the_failed(const medium::Outcome& outcome, const std::string& path,
                     std::string_view verdict, Context& context) {
  for (const medium::Problem& p : outcome.problems) {
    // An error that starts with the path already names it. The first one that does not brings the
    // closing line, once.
    if (p.severity == medium::Problem::Severity::error && !p.text.starts_with(path)) {
      context.err << path << ": " << verdict << '\n';
      return;
    }
  }
}

void add_json_flag(CLI::App& command, Context& context) {
  command.add_flag("--json", context.json,
                   "Print the report as JSON, and nothing else on standard output (see JSON "
                   "REPORTS in man weiherix-medium)");
}

}  // namespace cli
