// What a check of a file found: an error is something the setup refuses to read, a
// warning something it reads although it looks wrong. The validators of formats/ report
// through this one type, so the setup and weiherix-medium judge a file alike.
#pragma once

#include <string>

namespace formats {

struct Problem {
  enum class Severity { error, warning } severity = Severity::error;
  std::string text;
};

}  // namespace formats
