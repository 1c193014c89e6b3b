/*
 * Turns the command tree into a bash script in two steps: collect walks the tree depth first into
 * a flat list with one record for each command, and write_bash_completion prints that list as
 * three case statements within fixed script text. When the user presses Tab, the script rebuilds
 * the command's path from the typed words, looks up the commands, options and value words under it
 * and hands them to compgen. The lookup compares plain strings, so collect and the script must
 * build a path the same way, with a space before each name.
 */
#include "cli/completion.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/help.h"

namespace cli {
namespace {

// A command by the words after the program's name (" archive verify"; "" for the program
// itself), with the commands and the options that may follow it, and the words each option
// with such words takes.
struct Command {
  std::string path;
  // This list and the next are words parted by single spaces, the form in which compgen -W takes
  // them, so no word may contain a space itself.
  std::string commands;
  std::string options;
  std::vector<std::pair<std::string, std::string>> values;  // option name: its words
};
using Commands = std::vector<Command>;

void add(std::string& words, const std::string& word) {
  words += (words.empty() ? "" : " ") + word;
}

// Every spelling of the option is entered, and each gets its own entry in values, since the script
// looks the words up by the name as typed. The words are found by the option's address, so values
// must refer to options of this same tree.
void add_option(const CLI::Option& option, const ValueWords& values, Command& c) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  const auto words = values.find(&option);
  for (const std::string& name : names) {
    add(c.options, name);
    if (words == values.end()) continue;
    std::string list;
    for (const std::string& word : words->second) add(list, word);
    c.values.emplace_back(name, list);
  }
}

void collect(const CLI::App& command, const std::string& path, const ValueWords& values,
             Commands& commands) {
  Command c{path, "", "", {}};
  // Without a filter, CLI11 gives the subcommands found in the last parse; a filter that accepts
  // everything gives all that are registered.
  const auto all = [](const CLI::App*) { return true; };
  for (const CLI::App* sub : command.get_subcommands(all)) add(c.commands, sub->get_name());
  for (const CLI::Option* option : command.get_options()) {
    if (option->nonpositional() && shown(*option)) add_option(*option, values, c);
  }
  // Options in the group kEveryCommand also work below the command that defines them. For "
  // archive verify" this visits "archive", then the program itself.
  for (const CLI::App* above = command.get_parent(); above; above = above->get_parent()) {
    for (const CLI::Option* option : above->get_options()) {
      if (option->get_group() == kEveryCommand) add_option(*option, values, c);
    }
  }
  commands.push_back(c);
  for (const CLI::App* sub : command.get_subcommands(all)) {
    collect(*sub, path + " " + sub->get_name(), values, commands);
  }
}

}  // namespace

void write_bash_completion(const CLI::App& app, const ValueWords& values, std::ostream& out) {
  Commands commands;
  collect(app, "", values, commands);
  std::string function = "_" + app.get_name();
  // Makes a plain shell identifier: "weiherix-medium" becomes "_weiherix_medium".
  for (char& c : function) {
    if (c == '-') c = '_';
  }
  out << "# Bash completion of " << app.get_name() << ", written by the tool from its "
      << "commands.\n"
      << function << "() {\n"
      << "  # The words before the cursor, as typed: bash's own words are cut at \"=\" too.\n"
      << "  local line=${COMP_LINE:0:COMP_POINT} words cur=\"\" i\n"
      << "  read -ra words <<<\"$line\"\n"
      << "  if [[ -n $line && $line != *[[:space:]] ]]; then\n"
      << "    cur=${words[-1]}\n"
      << "    unset 'words[-1]'\n"
      << "  fi\n"
      << "  local path=\"\" commands=\"\" options=\"\" option=\"\" typed=$cur values=\"\"\n"
      << "  # The commands typed so far: each word that makes a known command longer.\n"
      << "  for ((i = 1; i < ${#words[@]}; i++)); do\n"
      << "    case \"$path ${words[i]}\" in\n";
  for (const Command& c : commands) {
    // The program's own empty path is where the script starts, so it needs no step. For "archive
    // verify" the path grows from "" to " archive" to " archive verify"; a word that is no command
    // there, such as a folder, matches nothing and leaves it unchanged.
    if (!c.path.empty()) out << "      \"" << c.path << "\") path=\"$path ${words[i]}\" ;;\n";
  }
  out << "    esac\n"
      << "  done\n"
      << "  case \"$path\" in\n";
  for (const Command& c : commands) {
    out << "    \"" << c.path << "\") commands=\"" << c.commands << "\" options=\"" << c.options
        << "\" ;;\n";
  }
  out << "  esac\n"
      << "  # The value of an option: after it, or after its \"=\".\n"
      << "  if [[ $cur == --*=* ]]; then\n"
      << "    option=${cur%%=*} typed=${cur#*=}\n"
      << "  elif ((${#words[@]} > 1)); then\n"
      << "    option=${words[-1]}\n"
      << "  fi\n"
      << "  case \"$path $option\" in\n";
  for (const Command& c : commands) {
    for (const auto& [option, words] : c.values) {
      // The key is path and option together, so that one option name can take different words
      // under different commands.
      out << "    \"" << c.path << " " << option << "\") values=\"" << words << "\" ;;\n";
    }
  }
  // If nothing fits, COMPREPLY stays empty, and "-o default" in the last line makes bash complete
  // file names instead.
  out << "  esac\n"
      << "  # The words of a value, else an option where one is begun, else a command; where\n"
      << "  # none fits, a file name. Bash puts a word in place of what follows the last \"=\".\n"
      << "  if [[ -n $values ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$values\" -- \"$typed\"))\n"
      << "    [[ $typed == *=* ]] && COMPREPLY=(\"${COMPREPLY[@]#\"${typed%=*}=\"}\")\n"
      << "  elif [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
      << "  fi\n"
      << "  return 0\n"
      << "}\n"
      << "complete -o default -F " << function << " " << app.get_name() << "\n";
}

}  // namespace cli
