// What a check of a file found: an error is something the setup refuses to read, a
// warning something it reads although it looks wrong. The validators of formats/ answer
// with an std::optional<Problem> (nothing when all is well), and the reports of a check
// that has run offer `const Problem* error() const`, so the setup and weiherix-medium
// judge a file alike and read every verdict the same way.
#pragma once

#include <algorithm>
#include <span>
#include <string>

namespace formats {

struct Problem {
  enum class Severity { error, warning } severity = Severity::error;
  std::string text;
};

// The first error among a report's problems, or none.
inline const Problem* first_error(std::span<const Problem> problems) {
  const auto it = std::find_if(problems.begin(), problems.end(), [](const Problem& p) {
    return p.severity == Problem::Severity::error;
  });
  return it == problems.end() ? nullptr : &*it;
}

}  // namespace formats
