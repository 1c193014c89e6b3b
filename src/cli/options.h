// The options and arguments of the tool's commands as their users read them: each names its
// value in the tool's own words (FILE, N, x86|x64) and refuses a wrong value with a plain
// message that names the option ("--arch: 'arm' is neither x86 nor x64"). A command declares
// its options with these helpers; what CLI11 itself reports of a wrong command line is worded
// the same way by usage_message.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace cli {

// What a path argument or option names: its value's name in the help ("--texts FILE").
enum class PathKind { file, folder, any };

// A path, given in UTF-8 as typed; an empty one is refused.
CLI::Option* add_path(CLI::App& command, const std::string& name, std::string& value, PathKind kind,
                      const std::string& description);
// Refuses an empty path among the option's values, for an option of several paths.
void refuse_empty_paths(CLI::Option& option);

// A whole number from 0 to `high`, written in decimal digits: anything else is refused with
// the range ("--number: '70000' is not a number from 0 to 65535"). Shown as N.
void check_number(CLI::Option& option, std::uint64_t high);
template <class Number>
CLI::Option* add_number(CLI::App& command, const std::string& name, Number& value,
                        const std::string& description,
                        std::uint64_t high = std::numeric_limits<Number>::max()) {
  static_assert(std::is_integral_v<Number>);
  CLI::Option* option = command.add_option_function<std::string>(
      name,
      // The text has passed the check, so it converts.
      [&value](const std::string& digits) { value = static_cast<Number>(std::stoull(digits)); },
      description);
  check_number(*option, high);
  return option;
}

// A value that is one of a few words, each standing for a value of E; shown in the help
// as "x86|x64", offered by the completion, and nothing else accepted (not even the number
// that CLI11 would take for an enum).
std::string choice_problem(const std::string& word, const std::vector<std::string>& words);
template <class E>
CLI::Option* add_choice(CLI::App& command, ValueWords& completion, const std::string& name,
                        E& value, const std::vector<std::pair<std::string, E>>& choices,
                        const std::string& description) {
  std::vector<std::string> words;
  for (const auto& [word, meant] : choices) words.push_back(word);
  CLI::Option* option = command.add_option_function<std::string>(
      name,
      [&value, choices](const std::string& word) {
        for (const auto& [known, meant] : choices) {
          if (known == word) value = meant;
        }
      },
      description);
  std::string shown;
  for (const std::string& word : words) shown += (shown.empty() ? "" : "|") + word;
  option->type_name(shown);
  option->check(
      CLI::Validator([words](std::string& word) { return choice_problem(word, words); }, ""));
  completion[option] = words;
  return option;
}

// The message for a command line that CLI11 refused, in the words of the tool's own checks
// and with the help to see: "unknown command 'x'; see weiherix-medium --help", "--texts:
// expects FILE; see ...", "--number and --counter cannot be given together; see ...".
std::string usage_message(const CLI::App& app, const CLI::ParseError& error);

}  // namespace cli
