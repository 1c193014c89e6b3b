// The help the tool prints for --help, and the examples of each command that the help and
// the man page show: every text wrapped for a terminal of 80 columns, each value named as
// the option names it (options.h), nothing of CLI11's own notation.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr std::size_t kHelpWidth = 80;

// The text in lines of at most `width` columns, broken at blanks (a longer word stands on
// a line of its own), each line after `indent` blanks but the first, which begins after
// `first` columns already taken; every line ends with a line break.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t first = 0,
                    std::size_t width = kHelpWidth);

// An example of a command's use: what it does, and the command line.
struct Example {
  std::string what;
  std::string command;
};
// The examples are kept as the command's footer, which CLI11 gives every command.
void set_examples(CLI::App& command, const std::vector<Example>& examples);
std::vector<Example> examples_of(const CLI::App& command);

// The help of one command: usage, description, arguments, options, commands, examples.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
};

// The value an option takes as the help names it ("FILE"; "" for a flag).
std::string value_name(const CLI::Option& option);
// The option's names and its value: "-q, --quiet", "--texts FILE".
std::string option_names(const CLI::Option& option);
// The options a command takes: its own, and those of every command.
std::vector<const CLI::Option*> options_of(const CLI::App& command);
// The arguments a command takes, in their order.
std::vector<const CLI::Option*> arguments_of(const CLI::App& command);
// The group of the options that every command takes, given before or after its words
// (--quiet): each command's help shows them among its own.
inline constexpr std::string_view kEveryCommand = "Options of every command";

// Whether the option or argument is shown: the tool's hidden flags have no group.
inline bool shown(const CLI::Option& option) { return !option.get_group().empty(); }

}  // namespace cli
