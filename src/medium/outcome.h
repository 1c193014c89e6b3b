// What an operation of the tool found and did, for the command line to print: its
// problems in the order found, errors and warnings, each a line of its own, and what it
// made good on the way ("TEI00001: interrupted save completed"). An operation prints
// nothing; the results of each add what it made.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/problem.h"

namespace medium {

using formats::Problem;

struct Outcome {
  std::vector<Problem> problems;
  std::vector<std::string> done;

  // Whether no error was found: the operation did what it was asked.
  bool ok() const { return formats::first_error(problems) == nullptr; }
  void error(std::string text) { problems.push_back({Problem::Severity::error, std::move(text)}); }
  void warning(std::string text) {
    problems.push_back({Problem::Severity::warning, std::move(text)});
  }
  // Takes the problem of a check, when it found one; whether it did.
  bool take(const std::optional<Problem>& problem) {
    if (problem) problems.push_back(*problem);
    return problem.has_value();
  }
  // Takes over the problems and lines of an operation this one ran.
  void add(const Outcome& other) {
    problems.insert(problems.end(), other.problems.begin(), other.problems.end());
    done.insert(done.end(), other.done.begin(), other.done.end());
  }
};

}  // namespace medium
