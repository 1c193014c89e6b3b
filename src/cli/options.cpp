/*
 * Gives options their value names and checks, and words a parse error of CLI11 as one line. For an
 * error, usage_message finds the deepest command reached and tries three causes in turn: a word
 * left over, a missing command, then CLI11's own message, reworded by plain_text. Every line ends
 * by naming that command's help.
 */
#include "cli/options.h"

#include <algorithm>

namespace cli {

namespace {

// The words of the commands that were recognised, from the program's name on
// ("weiherix-medium archive"), and the last of them.
const CLI::App& deepest_command(const CLI::App& app, std::string& words) {
  words = app.get_name();
  const CLI::App* command = &app;
  // Without a filter get_subcommands gives only the commands parsed, so the loop follows the words
  // typed and stops where they stop.
  for (std::vector<CLI::App*> below = command->get_subcommands(); !below.empty();
       below = command->get_subcommands()) {
    command = below.front();
    words += " " + command->get_name();
  }
  return *command;
}

// The option of the command (or of a command above it, whose options it takes too) that a
// CLI11 message names ("--sign: ...", "Could not convert: --json = ..."), or null.
const CLI::Option* option_named_in(const CLI::App& command, const std::string& message) {
  const CLI::Option* named = nullptr;
  std::size_t first = std::string::npos;
  for (const CLI::App* at = &command; at; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      const std::string name = option->get_name();
      if (name.empty()) continue;
      for (std::size_t found = message.find(name); found != std::string::npos;
           found = message.find(name, found + 1)) {
        const std::size_t end = found + name.size();
        // A name counts only if a blank, a colon or the end follows, so "--sign" is not found in
        // "--signer: x". The earliest place wins; on a tie the option of the nearer command stays.
        const bool whole = end == message.size() || message[end] == ' ' || message[end] == ':';
        if (whole && found < first) {
          first = found;
          named = option;
        }
      }
    }
  }
  return named;
}

// CLI11's own text of an error, in the tool's words where the tool knows better.
std::string plain_text(const CLI::App& command, const CLI::ParseError& e) {
  const std::string what = e.what();
  const CLI::Option* option = option_named_in(command, what);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && option) {
    if (what.find("At Most") != std::string::npos) return option->get_name() + ": given twice";
    return option->get_name() + ": expects " + option->get_type_name();
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) && option && option->get_expected_max() == 0) {
    return option->get_name() + ": takes no value";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
    const std::size_t at = what.find(" excludes ");
    if (at != std::string::npos) {
      // The 10 is the length of " excludes " with both blanks: "--a excludes --b" becomes "--a and
      // --b cannot be given together".
      return what.substr(0, at) + " and " + what.substr(at + 10) + " cannot be given together";
    }
  }
  return what;
}

}  // namespace

CLI::Option* add_path(CLI::App& command, const std::string& name, std::string& value, PathKind kind,
                      const std::string& description) {
  CLI::Option* option = command.add_option(name, value, description);
  option->type_name(kind == PathKind::file ? "FILE" : kind == PathKind::folder ? "DIR" : "PATH");
  refuse_empty_paths(*option);
  return option;
}

void refuse_empty_paths(CLI::Option& option) {
  // A CLI11 validator accepts a value by returning an empty string; any other text is the error.
  option.check(CLI::Validator(
      [](std::string& path) { return path.empty() ? std::string("the path is empty") : ""; }, ""));
}

void check_number(CLI::Option& option, std::uint64_t high) {
  option.type_name("N");
  option.check(CLI::Validator(
      [high](std::string& text) {
        // Leading zeros go first, as the range is judged by length and then by text, which cannot
        // overflow however long the input. With 65535 as limit, "70000" has the same five digits
        // but sorts higher and is refused; "007" counts as "7". For "000" the search finds
        // nothing, and min leaves no digits, which is in range.
        const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
        const std::string digits = text.substr(first);
        const std::string limit = std::to_string(high);
        const bool number = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        });
        const bool in_range =
            digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
        if (number && in_range) return std::string();
        return "'" + text + "' is not a number from 0 to " + limit;
      },
      ""));
}

std::string choice_problem(const std::string& word, const std::vector<std::string>& words) {
  // An empty answer means the word is known, as add_choice's validator needs it.
  if (std::find(words.begin(), words.end(), word) != words.end()) return {};
  if (words.size() == 2) return "'" + word + "' is neither " + words[0] + " nor " + words[1];
  std::string list;
  for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
  return "'" + word + "' is none of " + list;
}

std::string usage_message(const CLI::App& app, const CLI::ParseError& e) {
  std::string words;
  const CLI::App& command = deepest_command(app, words);
  const std::string see = "; see " + words + " --help";
  // A word that fits nowhere lands with the command that took it, or with one above it
  // that the command passes its unknown words to.
  std::vector<std::string> rest;
  // The climb ends at the nearest command that has words left over.
  for (const CLI::App* at = &command; at && rest.empty(); at = at->get_parent()) {
    rest = at->remaining();
  }
  if (!rest.empty()) {
    // The empty filter gives all declared commands: where there are none, a stray word can only be
    // an argument too many.
    const char* what = rest.front().starts_with("-")         ? "unknown option"
                       : command.get_subcommands({}).empty() ? "unexpected argument"
                                                             : "unknown command";
    return what + (" '" + rest.front() + "'") + see;
  }
  // This comes after the leftover words because a mistyped command also leaves the command
  // missing, and naming the wrong word helps more.
  if (command.get_require_subcommand_min() > 0 && command.get_subcommands().empty()) {
    std::string names;
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return words + ": a command is required (" + names + ")" + see;
  }
  return plain_text(command, e) + see;
}

}  // namespace cli
