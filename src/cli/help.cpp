/*
 * Lays out the help of any command from its CLI11 object: usage, description, then the arguments,
 * options, commands and examples, leaving out a section that has nothing to list. Small functions
 * choose and name the entries, while row and wrapped place them, measuring in terminal columns
 * rather than bytes. Examples travel as plain text in the command's footer, written by
 * set_examples and read back by examples_of, so the two must agree on its form.
 */
#include "cli/help.h"

#include <sstream>

namespace cli {

namespace {

// Where the descriptions of arguments, options and commands begin.
constexpr std::size_t kColumn = 24;
// Tells a command from its description in the footer; a description must not start with it.
constexpr std::string_view kCommandMark = "$ ";

// Columns on a terminal: one for each character, however many bytes of UTF-8 it takes.
std::size_t columns(std::string_view text) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "ä" is C3 A4, and
  // only C3 adds one.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A row of a list: the name, then its description from kColumn on, or on the next line
// when the name leaves no room.
std::string row(const std::string& name, const std::string& description) {
  std::string out = "  " + name;
  if (description.empty()) return out + "\n";
  const std::size_t used = columns(out);
  // At least two spaces must part name and description. A name of 20 columns uses 22 with its
  // indent and just fits; one of 21 sends the description to the next line.
  if (used + 2 > kColumn) {
    out += "\n" + std::string(kColumn, ' ');
  } else {
    out += std::string(kColumn - used, ' ');
  }
  return out + wrapped(description, kColumn, kColumn);
}

}  // namespace

// Fills lines word by word. The caller has already written the first line up to column `first`,
// and `indent` applies from the second line on. Runs of spaces shrink to one, a newline in the
// text forces a break, and the result ends in a newline even for an empty text.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t first,
                    std::size_t width) {
  std::string out;
  std::size_t at = first;
  bool line_empty = true;
  for (std::size_t start = 0; start < text.size();) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    if (text[start] == '\n') {
      out += "\n" + std::string(indent, ' ');
      at = indent;
      line_empty = true;
      ++start;
      continue;
    }
    // The last word has no blank after it; min turns the npos of that search into the end of the
    // text.
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space before the word. With a width of 80 and 74 columns used, a word of 5
    // stays and one of 6 moves down. A word wider than the line is never split, and the test of
    // line_empty keeps it from leaving a blank line above itself.
    if (!line_empty && at + 1 + columns(word) > width) {
      out += "\n" + std::string(indent, ' ');
      at = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++at;
    }
    out += word;
    at += columns(word);
    line_empty = false;
    start = end;
  }
  return out + "\n";
}

void set_examples(CLI::App& command, const std::vector<Example>& examples) {
  std::string footer;
  for (const Example& e : examples) {
    // Two lines for each example, so neither text may contain a newline.
    footer += e.what + "\n" + std::string(kCommandMark) + e.command + "\n";
  }
  command.footer(footer);
}

std::vector<Example> examples_of(const CLI::App& command) {
  std::vector<Example> examples;
  std::istringstream lines(command.get_footer());
  for (std::string line; std::getline(lines, line);) {
    // A marked line completes the example begun by the line before it; any other line begins a new
    // one. An empty footer gives no examples.
    if (line.starts_with(kCommandMark) && !examples.empty()) {
      examples.back().command = line.substr(kCommandMark.size());
    } else {
      examples.push_back({line, ""});
    }
  }
  return examples;
}

std::string value_name(const CLI::Option& option) {
  if (option.get_expected_max() == 0) return {};  // a flag
  // CLI11's names of plain types, as the tool's own helpers would name them.
  std::string name = option.get_type_name();
  if (name == "TEXT") name = "VALUE";
  if (name == "UINT" || name == "INT") name = "N";
  return name;
}

std::vector<const CLI::Option*> arguments_of(const CLI::App& app) {
  return app.get_options([](const CLI::Option* o) { return o->get_positional() && shown(*o); });
}

std::vector<const CLI::Option*> options_of(const CLI::App& app) {
  std::vector<const CLI::Option*> all =
      app.get_options([](const CLI::Option* o) { return o->nonpositional() && shown(*o); });
  // The options for every command follow the command's own, those of the nearest parent first. The
  // completion goes by the same rule, so a change here belongs there too.
  for (const CLI::App* above = app.get_parent(); above; above = above->get_parent()) {
    for (const CLI::Option* o : above->get_options()) {
      if (o->get_group() == kEveryCommand) {
        all.push_back(o);
      }
    }
  }
  return all;
}

std::string option_names(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ", -") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : ", --") + l;
  const std::string value = value_name(option);
  return value.empty() ? names : names + " " + value;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode) const {
  std::string out = "Usage: " + name;
  const std::vector<const CLI::Option*> opts = options_of(*app);
  const std::vector<const CLI::Option*> args = arguments_of(*app);
  const auto all = [](const CLI::App*) { return true; };
  const std::vector<const CLI::App*> commands = app->get_subcommands(all);
  if (!opts.empty()) out += " [OPTIONS]";
  for (const CLI::Option* a : args) {
    // Brackets mark an argument that may be left out, as in "BACKUPDIR [NUMBER]" of "backup
    // verify".
    out += " " + (a->get_required() ? a->get_name() : "[" + a->get_name() + "]");
  }
  if (!commands.empty()) out += " COMMAND";
  out += "\n\n" + wrapped(app->get_description(), 0);
  if (!args.empty()) {
    out += "\nArguments:\n";
    for (const CLI::Option* a : args) out += row(a->get_name(), a->get_description());
  }
  if (!opts.empty()) {
    out += "\nOptions:\n";
    for (const CLI::Option* o : opts) out += row(option_names(*o), o->get_description());
  }
  if (!commands.empty()) {
    out += "\nCommands:\n";
    for (const CLI::App* c : commands) out += row(c->get_name(), c->get_description());
    out += "\n" + wrapped("See " + name +
                              " COMMAND --help for the arguments and options of a "
                              "command.",
                          0);
  }
  const std::vector<Example> examples = examples_of(*app);
  if (!examples.empty()) {
    out += "\nExamples:\n";
    // The command as it is typed, in its line whatever its length; what it does above it,
    // as a shell comment, so that the lines can be copied as they are.
    for (const Example& e : examples)
      out += "  # " + wrapped(e.what, 4, 4) + "  " + e.command + "\n";
  }
  return out;
}

}  // namespace cli
