// The man page and the bash completion against the command tree they are written from:
// every command and option that the tool has is in both, so that a new one cannot be
// forgotten; every command has an example; the completion offers the words an option's
// value may be.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/help.h"
#include "cli/man_page.h"
#include "support/tool_test.h"

namespace {

// A text as the man page writes it in roff.
std::string Roff(std::string text) {
  std::string out;
  // The page escapes hyphens and backslashes, so expected text must be escaped alike: "--arch" is
  // searched as "\-\-arch".
  for (const char c : text) out += c == '-' ? "\\-" : c == '\\' ? "\\e" : std::string(1, c);
  return out;
}

struct Command {
  // The path leaves out the tool's own name; the tests put it in front where they need it.
  std::string path;  // "medium bundle"
  const CLI::App* app;
};

// Depth first, each command before its subcommands. The app passed in at the top is not itself
// added.
void Collect(const CLI::App& app, const std::string& path, std::vector<Command>& commands) {
  // The filter that accepts everything matters: without one, CLI11 lists only the subcommands that
  // were parsed, and nothing is parsed here.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string below = path.empty() ? sub->get_name() : path + " " + sub->get_name();
    commands.push_back({below, sub});
    Collect(*sub, below, commands);
  }
}

class CommandTree : public ToolTest {
 protected:
  CommandTree() {
    // The commands must be added first, since the collecting and both writers below work on the
    // finished tree.
    cli::add_commands(app_, context_, "weiherix-medium 0.0");
    Collect(app_, "", commands_);
    cli::write_man_page(app_, "weiherix-medium 0.0", man_);
    cli::write_bash_completion(app_, context_.values, completion_);
  }

  // The man page's section of a command: from its heading to the next one.
  std::string Section(const std::string& path) const {
    const std::string man = man_.str();
    // " [OPTIONS]" ends the searched path, so "medium" finds its own heading and not that of
    // "medium bundle".
    const std::size_t start = man.find(".SS \"" + Roff("weiherix-medium " + path + " [OPTIONS]"));
    if (start == std::string::npos) return {};
    // Searching from start + 1 skips the section's own heading. For the last section find gives
    // npos, and substr then takes all the rest of the page.
    return man.substr(start, man.find(".SS ", start + 1) - start);
  }

  // What the completion offers for the line typed so far, one word a line.
  std::string Offered(const std::vector<std::string>& lines) {
    // Does by hand what bash does on Tab: sets the line, puts the cursor at its end and calls the
    // completion function. "${COMPREPLY[*]}" joins the words with spaces, so each question gives
    // exactly one line, an empty one when nothing is offered.
    std::string script = "source " + Write("completion", completion_.str()) +
                         "\nask() { COMP_LINE=$1; COMP_POINT=${#1}; _weiherix_medium; "
                         "printf '%s\\n' \"${COMPREPLY[*]}\"; }\n";
    // Single quotes keep a trailing space, which decides whether a new word is begun; a line must
    // therefore hold no single quote itself.
    for (const std::string& line : lines) script += "ask '" + line + "'\n";
    Write("ask.sh", script);
    EXPECT_EQ(std::system(("bash " + Path("ask.sh") + " >" + Path("offered")).c_str()), 0);
    return Read("offered");
  }

  std::ostringstream out_, err_, man_, completion_;
  CLI::App app_;
  // Takes the two streams, so they are declared, and thus constructed, above it.
  cli::Context context_{out_, err_};
  std::vector<Command> commands_;
};

TEST_F(CommandTree, TheManPageDocumentsEveryCommandAndOptionWithExamples) {
  // A floor, because the loop below would pass without checking anything if no commands were
  // collected.
  ASSERT_GE(commands_.size(), 15u);
  for (const Command& c : commands_) {
    const std::string section = Section(c.path);
    ASSERT_FALSE(section.empty()) << c.path;
    for (const CLI::Option* a : cli::arguments_of(*c.app)) {
      EXPECT_NE(section.find("\\fI" + Roff(a->get_name()) + "\\fR\n"), std::string::npos)
          << c.path << ": " << a->get_name();
    }
    for (const CLI::Option* o : cli::options_of(*c.app)) {
      // These are not expected in each command's section.
      if (o == c.app->get_help_ptr() || o->get_group() == cli::kEveryCommand) continue;
      EXPECT_NE(section.find("\\fB" + Roff(cli::option_names(*o)) + "\\fR\n"), std::string::npos)
          << c.path << ": " << o->get_name();
    }
    // Only a command without subcommands needs an example; a group such as "medium" needs just its
    // section.
    const bool leaf = c.app->get_subcommands([](const CLI::App*) { return true; }).empty();
    if (leaf) {
      EXPECT_NE(section.find(".nf\n\\fB" + Roff("weiherix-medium " + c.path)), std::string::npos)
          << c.path << " has no example";
    }
  }
  // The options of every command, once, with their values.
  for (const CLI::Option* o : app_.get_options()) {
    if (!cli::shown(*o)) continue;
    EXPECT_NE(man_.str().find("\\fB" + Roff(cli::option_names(*o)) + "\\fR\n"), std::string::npos)
        << o->get_name();
  }
  // The loops build what they expect with cli::option_names; these literals pin how a value and a
  // choice of values really look.
  EXPECT_NE(man_.str().find("\\fB\\-\\-counter FILE\\fR"), std::string::npos);
  EXPECT_NE(man_.str().find("\\fB\\-\\-arch x86|x64\\fR"), std::string::npos);
}

// The help fits a terminal of 80 columns and speaks the tool's words, not CLI11's.
TEST_F(CommandTree, TheHelpOfEveryCommandFitsATerminalInTheToolsWords) {
  // The empty path stands for the tool itself, whose help is checked too.
  std::vector<Command> all = {{"", &app_}};
  all.insert(all.end(), commands_.begin(), commands_.end());
  const std::regex kInternals(
      R"(\b(TEXT|REQUIRED|UINT|INT|ENUM)\b|[{}]|->| x 2|Positionals|Subcommands)");
  for (const Command& c : all) {
    // The commands above this one: "medium" for "medium bundle", empty for "texts". CLI11 puts the
    // prefix given to help() before the command's own name in the usage line.
    const std::string above = c.path.substr(
        0, c.path.find_last_of(' ') == std::string::npos ? 0 : c.path.find_last_of(' '));
    const std::string help =
        c.path.empty() ? app_.help()
                       : c.app->help("weiherix-medium" + (above.empty() ? "" : " " + above));
    EXPECT_TRUE(help.starts_with("Usage: weiherix-medium" + (c.path.empty() ? "" : " " + c.path)))
        << help;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      std::size_t columns = 0;
      // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "ß" is
      // one column.
      for (const char ch : line) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << c.path << ": " << line;
      EXPECT_FALSE(std::regex_search(line, kInternals)) << c.path << ": " << line;
    }
    for (const CLI::Option* o : cli::options_of(*c.app)) {
      EXPECT_NE(help.find("  " + cli::option_names(*o) + " "), std::string::npos)
          << c.path << ": " << o->get_name();
    }
  }
}

TEST_F(CommandTree, TheCompletionOffersEveryCommandAndOption) {
  // Two questions each, for the next word and for options. The tool has answers 0 and 1, command i
  // has 2 + 2 * i and 3 + 2 * i.
  std::vector<std::string> lines = {"weiherix-medium ", "weiherix-medium -"};
  for (const Command& c : commands_) {
    lines.push_back("weiherix-medium " + c.path + " ");
    lines.push_back("weiherix-medium " + c.path + " -");
  }
  std::istringstream offered(Offered(lines));
  std::vector<std::string> answers;
  // Padded with spaces so that the searches match whole words, the first and last included.
  for (std::string line; std::getline(offered, line);) answers.push_back(" " + line + " ");
  // Must stop the test here, as the answers are indexed by position below.
  ASSERT_EQ(answers.size(), lines.size());
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    const Command& c = commands_[i];
    for (const CLI::App* sub : c.app->get_subcommands([](const CLI::App*) { return true; })) {
      EXPECT_NE(answers[2 + 2 * i].find(" " + sub->get_name() + " "), std::string::npos)
          << c.path << ": " << sub->get_name();
    }
    for (const CLI::Option* o : cli::options_of(*c.app)) {
      for (const std::string& name : o->get_lnames()) {
        EXPECT_NE(answers[3 + 2 * i].find(" --" + name + " "), std::string::npos)
            << c.path << ": --" << name;
      }
    }
  }
  EXPECT_EQ(answers[0], " texts archive backup medium ");
}

TEST_F(CommandTree, TheCompletionOffersTheValuesOfAnOption) {
  // After "=", only the part behind it is offered, because bash by default breaks words there and
  // replaces just that part: "fragefrm=button_n" gives "button_nein". The empty line is the answer
  // for --json, where no words are offered.
  EXPECT_EQ(
      Offered({"weiherix-medium medium bundle --arch ", "weiherix-medium medium bundle --arch x6",
               "weiherix-medium medium bundle --arch=x",
               "weiherix-medium medium simulate --answer frage",
               "weiherix-medium medium simulate --answer fragefrm=button_n",
               "weiherix-medium medium simulate --json ", "weiherix-medium backup save --n"}),
      "x86 x64\n"
      "x64\n"
      "x86 x64\n"
      "fragefrm=button_ja fragefrm=button_nein fragefrm=button_esc fragefrm=button_Hilfe\n"
      "button_nein\n"
      "\n"
      "--number\n");
}

}  // namespace
