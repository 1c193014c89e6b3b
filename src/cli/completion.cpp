#include "cli/completion.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

// A command by the words after the program's name (" archive verify"; "" for the program
// itself), with the commands and the options that may follow it.
struct Command {
  std::string path;
  std::string commands;
  std::string options;
};
using Commands = std::vector<Command>;

void add(std::string& words, const std::string& word) {
  words += (words.empty() ? "" : " ") + word;
}

void collect(const CLI::App& command, const std::string& path, Commands& commands) {
  Command c{path, "", ""};
  const auto all = [](const CLI::App*) { return true; };
  for (const CLI::App* sub : command.get_subcommands(all)) add(c.commands, sub->get_name());
  for (const CLI::Option* option : command.get_options()) {
    if (!option->nonpositional() || option->get_group().empty()) continue;  // hidden
    for (const std::string& name : option->get_lnames()) add(c.options, "--" + name);
    for (const std::string& name : option->get_snames()) add(c.options, "-" + name);
  }
  commands.push_back(c);
  for (const CLI::App* sub : command.get_subcommands(all)) {
    collect(*sub, path + " " + sub->get_name(), commands);
  }
}

}  // namespace

void write_bash_completion(const CLI::App& app, std::ostream& out) {
  Commands commands;
  collect(app, "", commands);
  std::string function = "_" + app.get_name();
  for (char& c : function) {
    if (c == '-') c = '_';
  }
  out << "# Bash completion of " << app.get_name() << ", written by the tool from its "
      << "commands.\n"
      << function << "() {\n"
      << "  local path=\"\" commands=\"\" options=\"\" i\n"
      << "  # The commands typed so far: each word that makes a known command longer.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"$path ${COMP_WORDS[i]}\" in\n";
  for (const Command& c : commands) {
    if (!c.path.empty()) out << "      \"" << c.path << "\") path=\"$path ${COMP_WORDS[i]}\" ;;\n";
  }
  out << "    esac\n"
      << "  done\n"
      << "  case \"$path\" in\n";
  for (const Command& c : commands) {
    out << "    \"" << c.path << "\") commands=\"" << c.commands << "\" options=\"" << c.options
        << "\" ;;\n";
  }
  out << "  esac\n"
      << "  # An option where one is begun, else a command; where neither fits, a file name.\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -o default -F " << function << " " << app.get_name() << "\n";
}

}  // namespace cli
