// "weiherix-medium medium": builds a whole installation medium from a source folder and
// checks a medium the way the setup will read it. A medium is the folder that setup.exe
// is started from: the archive pair, the four documents the setup copies into
// \WWEIHERIXD, and the initial data set TEI00000 that it restores when the target has no
// master data yet.
//
// The source folder of "medium build":
//   archiv.lst   the list of "archive pack"; a relative source is taken from the folder
//   texte.tsv    the text source, compiled for the list's source "text.txt" (see below)
//   dokumente/   the four documents under their names on the medium
//   daten/       the 24 data files of the initial data set (optional)
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/used_texts.h"

namespace CLI {
class App;
}

namespace tools {

inline constexpr std::string_view kListDatei = "archiv.lst";
inline constexpr std::string_view kTextQuelle = "texte.tsv";
// The file name of the compiled text source: a list entry whose source is this file in
// the source folder gets the texts compiled from kTextQuelle instead. (Not the text file's
// path on the medium, formats::kTextDatei.)
inline constexpr std::string_view kCompiledTextsName = "text.txt";
inline constexpr std::string_view kDokumentOrdner = "dokumente";
inline constexpr std::string_view kAnfangsdatenOrdner = "daten";

// What keeps the setup from loading the text file bytes, or from finding a non-empty text
// for each of used; empty for a sound file. A file that does not load is not searched.
std::vector<std::string> text_file_problems(std::string_view bytes, std::span<const formats::UsedText> used);

struct MediumReport {
  std::vector<std::string> problems;  // every one found, each a line of its own
  std::vector<std::string> warnings;
  std::vector<std::string> summary;  // one line per part of the medium
};

// Checks the medium in dir: archive, text file, documents, initial data set.
MediumReport check_medium(const std::filesystem::path& dir);

// The subcommands with their file handling and messages; they return the exit code.
// Without texts, SOURCE/texte.tsv is compiled when it exists.
int run_medium_build(const std::string& source, const std::optional<std::string>& texts,
                     const std::string& out_dir, std::ostream& out, std::ostream& err);
int run_medium_verify(const std::string& dir, std::ostream& out, std::ostream& err);

// Registers "medium build" and "medium verify"; the chosen command stores its exit code.
// Returns the "medium" command, for the commands the tool adds on some platforms.
CLI::App& add_medium_command(CLI::App& app, int& exit_code);

}  // namespace tools
