// "weiherix-medium archive": packs files into the archive pair "w_eiherX.000" and
// "w_eiherX.dat" that the setup unpacks onto the target drive, lists and verifies such a
// pair, and extracts it below a host folder. The layout is in docs/formats/archive.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/archive.h"
#include "formats/medium.h"

namespace CLI {
class App;
}

namespace tools {

using formats::kDatenDatei;
using formats::kKatalogDatei;

struct PackEntry {
  std::string name;  // code page 1252, as the catalog holds it
  std::filesystem::path source;
  std::size_t line = 0;  // in the list file
};

struct PackList {
  std::vector<PackEntry> entries;
  std::vector<std::string> errors;    // "LIST:LINE: ..."
  std::vector<std::string> warnings;  // same form, without the "warning: " prefix
};

// Parses and checks a list file: one entry per line, "target name TAB source file". A
// relative source is taken from base_dir. The sources themselves are not looked at; the
// entries are valid for packing only when there are no errors.
PackList parse_pack_list(std::string_view utf8_list, std::string_view list_name,
                         const std::filesystem::path& base_dir);

using formats::ArchiveEntryReport;
using formats::ArchiveReport;

// The reader of the block walk over a data stream.
formats::StreamReader stream_reader(std::istream& data);

// Checks a catalog (the whole catalog file) against its data stream by the setup's rules.
// data may be null when the data file cannot be opened; the catalog is then reported
// without byte counts.
ArchiveReport check_archive(std::string_view katalog_bytes, std::istream* data,
                            formats::ArchiveReceiver* receiver = nullptr);

struct OpenedArchive {
  std::optional<std::string> katalog;   // nothing when it cannot be read
  std::unique_ptr<std::ifstream> data;  // null when it cannot be opened
  std::filesystem::path data_path;      // the data file, as found in the folder
  std::vector<char> buffer;             // data's read buffer
  // Why a file could not be read, naming it as the user's folder leads to it:
  // "medium/w_eiherX.000: no such file"; empty when it could.
  std::string katalog_problem;
  std::string data_problem;
};

// Reads the catalog of the pair in dir and opens its data file.
OpenedArchive open_archive(const std::string& dir);
// Checks an opened pair whose catalog could be read; a data file that could not be read
// is named as data_problem names it. `reader`, when given, reads the data file in place of
// the opened stream.
ArchiveReport check_archive(const OpenedArchive& archive, formats::ArchiveReceiver* receiver,
                            const formats::StreamReader* reader = nullptr);

// Checks that every source of a parsed list can be packed, then writes the pair into
// out_dir; the list's warnings and every error go to err. Returns the exit code.
int pack_archive(PackList list, std::string_view list_name, const std::filesystem::path& out_dir,
                 std::ostream& err);

// The subcommands with their file handling and messages; they return the exit code.
int run_archive_pack(const std::string& list_path, const std::string& out_dir, std::ostream& err);
int run_archive_list(const std::string& dir, std::ostream& out, std::ostream& err);
int run_archive_verify(const std::string& dir, std::ostream& out, std::ostream& err);
int run_archive_extract(const std::string& dir, const std::string& target, std::ostream& err);

// Registers "archive pack", "list", "verify" and "extract"; the chosen command stores its
// exit code.
void add_archive_command(CLI::App& app, int& exit_code);

}  // namespace tools
