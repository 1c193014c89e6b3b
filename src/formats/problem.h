// What a check of a file found: an error, which the setup refuses, or a warning about
// something it accepts but that is likely a mistake.
#pragma once

#include <string>

namespace formats {

struct Problem {
  enum class Severity { error, warning } severity = Severity::error;
  std::string text;
};

}  // namespace formats
