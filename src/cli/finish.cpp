#include <ostream>

#include "cli/commands.h"

namespace cli {

int finish(const medium::Outcome& outcome, Context& context) {
  for (const std::string& line : outcome.done) context.out << line << '\n';
  for (const medium::Problem& p : outcome.problems) {
    const bool warning = p.severity == medium::Problem::Severity::warning;
    context.err << (warning ? "warning: " : "") << p.text << '\n';
  }
  return outcome.ok() ? kExitOk : kExitInvalid;
}

}  // namespace cli
