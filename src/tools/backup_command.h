// "weiherix-medium backup": writes a backup set of the 24 data files from a host folder
// (the set 0 that an installation medium carries is one), restores a set into a host
// folder, lists the sets of a backup folder and verifies them block by block. The layout
// is in docs/formats/backup-sets.md, the codec in src/formats/sicherung.h and the check,
// the same as the setup's, in src/formats/set_check.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/set_check.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"

namespace CLI {
class App;
}

namespace tools {

using formats::kDatenEndung;
using formats::kKopfEndung;
using formats::kSummenEndung;

// A file name of a set, any case: "TEI", five digits up to 65535, then ".001" for the
// set data file or ".W01" for the set header file; nothing else is a set file here.
struct SetFileName {
  std::uint32_t number = 0;
  bool kopf = false;
};
std::optional<SetFileName> parse_set_file_name(std::string_view name);

// The files of one set number found in a backup folder; a path is empty when missing.
struct BackupSet {
  std::uint32_t number = 0;
  std::filesystem::path daten, kopf;
  std::filesystem::path summen;  // the set's checksum list TEInnnnn.SUM; empty: none
  std::filesystem::file_time_type zeit{};  // of the data file
  std::uintmax_t bytes = 0;                // of the data file
  // The new files of a save that was killed once they were complete: the set as the next
  // save puts it in place.
  bool unterbrochen = false;
  bool complete() const { return !daten.empty() && !kopf.empty(); }
};

// Every set number with a file in dir, oldest data file first, equal times by number;
// nothing when the folder cannot be read. Of two names differing only in case, the first
// in byte order counts. The new files of an interrupted save stand for their set. A
// checksum list belongs to the set of its number and makes no set of its own.
std::optional<std::vector<BackupSet>> find_sets(const std::filesystem::path& dir);

// A warning for the set of an interrupted save.
void warn_if_interrupted(const BackupSet& set, std::ostream& err);

// What is missing of an incomplete set: "header file TEI00000.W01 missing" or the like.
std::string incomplete_problem(const BackupSet& set);

struct OpenedSet {
  std::string kopf_datei;  // the bytes of the header file
  // The data file's read buffer, set before it opens.
  std::vector<char> buffer = std::vector<char>(platform::host::kBufferSize);
  std::ifstream data;
  std::uint64_t data_bytes = 0;
  std::optional<formats::ChecksumList> summen;  // when the set has its checksum list
};

// Reads the header file of a complete set and its checksum list, when it has one, and
// opens its data file; the problem, or empty. A list that cannot be read makes the set
// one that cannot be checked: "checksum list: line 3: checksum is not 32 hex digits".
std::string open_set(const BackupSet& set, OpenedSet& opened);

// Checks an opened set from the start of its data file with the setup's check, handing
// its files to `receiver` when there is one; without, nothing is written. A set with its
// checksum list is checked against it.
formats::SetCheck check_set(OpenedSet& set, formats::SetReceiver* receiver = nullptr);

// The subcommands with their file handling and messages; they return the exit code.
// Without number, save takes the set number from the counter file and advances it.
int run_backup_save(std::optional<std::uint32_t> number, const std::string& counter_path,
                    const std::string& data_dir, const std::string& backup_dir, std::ostream& out,
                    std::ostream& err);
int run_backup_restore(const std::string& backup_dir, std::uint32_t number,
                       const std::string& data_dir, std::ostream& out, std::ostream& err);
int run_backup_list(const std::string& backup_dir, std::ostream& out, std::ostream& err);
int run_backup_verify(const std::string& backup_dir, std::optional<std::uint32_t> number,
                      std::ostream& out, std::ostream& err);

// Registers "backup save", "restore", "list" and "verify"; the chosen command stores its
// exit code.
void add_backup_command(CLI::App& app, int& exit_code);

}  // namespace tools
