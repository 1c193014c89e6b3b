#include "cli/man_page.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace cli {

namespace {

// The text as roff shows it: a backslash and a minus as themselves, and no line that
// roff would take for a request.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// An option as its synopsis names it: "--texts TEXT" or "-h, --help".
std::string option_names(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) {
    names += (names.empty() ? "--" : ", --") + name;
  }
  if (option.get_type_size() != 0) names += " " + option.get_type_name();
  return names;
}

bool shown(const CLI::Option& option) { return !option.get_group().empty(); }

// The options of a command; every command's --help is named once, with the tool's.
void write_options(const CLI::App& command, bool with_help, std::ostream& out) {
  for (const CLI::Option* option : command.get_options()) {
    if (!option->nonpositional() || !shown(*option)) continue;
    if (!with_help && option == command.get_help_ptr()) continue;
    out << ".TP\n\\fB" << roff(option_names(*option)) << "\\fR\n"
        << roff(option->get_description()) << '\n';
  }
}

void write_command(const CLI::App& command, const std::string& path, std::ostream& out) {
  const auto all = [](const CLI::App*) { return true; };
  const std::vector<const CLI::App*> below = command.get_subcommands(all);
  if (below.empty()) {
    std::string synopsis = path;
    for (const CLI::Option* option : command.get_options()) {
      if (option->nonpositional() || !shown(*option)) continue;
      synopsis +=
          " " + (option->get_required() ? option->get_name() : "[" + option->get_name() + "]");
    }
    out << ".SS \"" << roff(synopsis) << "\"\n" << roff(command.get_description()) << '\n';
    for (const CLI::Option* option : command.get_options()) {
      if (option->nonpositional() || !shown(*option)) continue;
      out << ".TP\n\\fI" << roff(option->get_name()) << "\\fR\n"
          << roff(option->get_description()) << '\n';
    }
    write_options(command, false, out);
    return;
  }
  for (const CLI::App* sub : below) write_command(*sub, path + " " + sub->get_name(), out);
}

}  // namespace

void write_man_page(const CLI::App& app, std::string_view version, std::ostream& out) {
  const std::string name = app.get_name();
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string first_line(version.substr(0, version.find('\n')));
  out << ".TH " << roff(upper) << " 1 \"\" \"" << roff(first_line) << "\" \"User Commands\"\n"
      << ".SH NAME\n"
      << roff(name) << " \\- writes and checks the installation media of WEIHERIX\n"
      << ".SH SYNOPSIS\n"
      << ".B " << roff(name) << "\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] \\fIARGUMENTS\\fR\n"
      << ".SH DESCRIPTION\n"
      << roff(app.get_description()) << '\n'
      << ".SH OPTIONS\n";
  write_options(app, true, out);
  out << ".SH COMMANDS\n";
  const auto all = [](const CLI::App*) { return true; };
  for (const CLI::App* command : app.get_subcommands(all)) {
    write_command(*command, name + " " + command->get_name(), out);
  }
  out << ".SH \"EXIT STATUS\"\n"
      << "0 when the command did what it was asked, 1 for invalid input or a failed read or "
         "write, 2 for a wrong command line.\n";
}

}  // namespace cli
