// weiherix-medium: writes and checks the files that the WEIHERIX setup reads.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "programs/simulate.h"
#include "tools/archive_command.h"
#include "tools/backup_command.h"
#include "tools/exit_codes.h"
#include "tools/medium_command.h"
#include "tools/texts_command.h"

namespace {

int run(int argc, char** argv) {
  CLI::App app(
      "Writes and checks the files that the WEIHERIX setup reads: the message text file, "
      "the archive pair, backup sets and whole installation media.",
      "weiherix-medium");
  app.require_subcommand(1);

  int exit_code = tools::kExitOk;
  tools::add_texts_command(app, exit_code);
  tools::add_archive_command(app, exit_code);
  tools::add_backup_command(app, exit_code);
  CLI::App& medium = tools::add_medium_command(app, exit_code);
  programs::add_simulate_command(medium, exit_code);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has its own codes for every kind of parse error; scripts only need to know
    // that the command line was wrong. A call for help is not an error.
    return app.exit(e) == 0 ? tools::kExitOk : tools::kExitUsage;
  }
  return exit_code;
}

}  // namespace

#ifdef _WIN32
// The narrow argv of Windows is in the ANSI code page and loses every character outside
// it; the wide one is converted to UTF-8, which is what the commands expect everywhere.
namespace {

std::string utf8_from_wide(const wchar_t* wide) {
  std::string out;
  for (; *wide != 0; ++wide) {
    char32_t cp = static_cast<char16_t>(*wide);
    if (cp >= 0xD800 && cp < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(*++wide) - 0xDC00);
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8_from_wide(wargv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
