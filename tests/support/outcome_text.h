// The problems of an operation of the tool as lines, a warning after "warning: ", for the
// message of a failed assertion or a comparison.
#pragma once

#include <string>

#include "medium/outcome.h"

namespace support {

inline std::string problem_text(const medium::Outcome& outcome) {
  std::string text;
  for (const medium::Problem& p : outcome.problems) {
    text += (p.severity == medium::Problem::Severity::warning ? "warning: " : "") + p.text + "\n";
  }
  return text;
}

}  // namespace support
