/*
 * Turns a tree of CLI11 commands into a roff page on a stream. write_man_page writes the heading,
 * the options of the tool itself and the fixed sections, and hands each command to write_command,
 * which calls itself for the commands below. Names and descriptions go through roff() before they
 * are set between the macros, so that no text of the tree acts as markup.
 */
#include "cli/man_page.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "cli/help.h"

namespace cli {

namespace {

// The text as roff shows it: a backslash and a minus as themselves, and no line that
// roff would take for a request.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // The mark \& has no width and hides the character after it from roff's search for requests:
    // the line ".a-b" comes out as "\&.a\-b". The flag starts out true because callers also put
    // the text at the start of a line.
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

void write_options(const std::vector<const CLI::Option*>& options, std::ostream& out) {
  for (const CLI::Option* option : options) {
    // After .TP the next line is the tag and the line after it the indented body, so the names
    // must stay on one line.
    out << ".TP\n\\fB" << roff(option_names(*option)) << "\\fR\n"
        << roff(option->get_description()) << '\n';
  }
}

void write_examples(const CLI::App& command, std::ostream& out) {
  for (const Example& e : examples_of(command)) {
    // Between .nf and .fi roff does not fill lines, which keeps a command line as it was typed.
    out << ".PP\n"
        << roff(e.what) << "\n.PP\n.RS\n.nf\n\\fB" << roff(e.command) << "\\fR\n.fi\n.RE\n";
  }
}

// A command with its arguments, its options but the help, and its examples; a command
// with commands of its own, then each of them.
void write_command(const CLI::App& command, const std::string& path, std::ostream& out) {
  const auto all = [](const CLI::App*) { return true; };
  // With a filter CLI11 gives the declared commands that pass it; without one it would give those
  // parsed from the command line.
  const std::vector<const CLI::App*> below = command.get_subcommands(all);
  std::string synopsis = path + " [OPTIONS]";
  for (const CLI::Option* a : arguments_of(command)) {
    // An optional argument stands in brackets: "MEDIUM [OUT]" if only the first were required.
    synopsis += " " + (a->get_required() ? a->get_name() : "[" + a->get_name() + "]");
  }
  if (!below.empty()) synopsis += " COMMAND";
  out << ".SS \"" << roff(synopsis) << "\"\n" << roff(command.get_description()) << '\n';
  for (const CLI::Option* a : arguments_of(command)) {
    out << ".TP\n\\fI" << roff(a->get_name()) << "\\fR\n" << roff(a->get_description()) << '\n';
  }
  std::vector<const CLI::Option*> own;
  for (const CLI::Option* o : options_of(command)) {
    // The help and the shared options are left out here, as the page's OPTIONS section covers them
    // once for every command.
    if (o != command.get_help_ptr() && o->get_group() != kEveryCommand) own.push_back(o);
  }
  write_options(own, out);
  write_examples(command, out);
  // The path grows by one name a level, so each heading shows the whole command as typed.
  for (const CLI::App* sub : below) write_command(*sub, path + " " + sub->get_name(), out);
}

}  // namespace

void write_man_page(const CLI::App& app, std::string_view version, std::ostream& out) {
  const std::string name = app.get_name();
  std::string upper = name;
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A line break inside .TH would end the request early, so only the first line is taken; without
  // a break, find gives npos and substr the whole text.
  const std::string first_line(version.substr(0, version.find('\n')));
  out << ".TH " << roff(upper) << " 1 \"\" \"" << roff(first_line) << "\" \"User Commands\"\n"
      << ".SH NAME\n"
      << roff(name) << " \\- writes and checks the installation media of WEIHERIX\n"
      << ".SH SYNOPSIS\n"
      << ".B " << roff(name) << "\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] "
      << "\\fIARGUMENTS\\fR\n"
      << ".SH DESCRIPTION\n"
      << roff(app.get_description()) << '\n'
      << ".PP\n"
      << roff(name + " COMMAND --help shows the arguments and options of a command.") << '\n'
      << ".SH OPTIONS\n"
      << roff("--help and --quiet may also be given after the words of a command.") << '\n';
  write_options(
      app.get_options([](const CLI::Option* o) { return o->nonpositional() && shown(*o); }), out);
  out << ".SH COMMANDS\n";
  const auto all = [](const CLI::App*) { return true; };
  for (const CLI::App* command : app.get_subcommands(all)) {
    write_command(*command, name + " " + command->get_name(), out);
  }
  out << ".SH \"JSON REPORTS\"\n"
      << roff(
             "With --json, medium verify, archive verify, backup verify, archive list, backup "
             "list and medium simulate print their report as one JSON object on standard "
             "output and nothing else there; errors go to standard error as well. Every report "
             "names its command (\"command\") and, but for medium simulate, whether the "
             "command did what it was asked (\"ok\") and its problems (\"problems\", each "
             "with \"severity\" error or warning and \"text\"). The reports are described, "
             "with a worked example, in docs/formats/json-reports.md of the sources, and each "
             "by a JSON Schema in docs/json/.")
      << '\n'
      << ".SH ENVIRONMENT\n"
      << ".TP\n\\fBWX_PROGRESS_DELAY\\fR\n"
      << roff(
             "Seconds of work before the progress of a long command shows on a terminal "
             "(standard error); 2 when not set. Nothing shows when standard error is no "
             "terminal, or with --quiet.")
      << '\n'
      << ".SH \"EXIT STATUS\"\n"
      << "0 when the command did what it was asked, 1 for invalid input or a failed read or "
         "write, 2 for a wrong command line.\n";
}

}  // namespace cli
