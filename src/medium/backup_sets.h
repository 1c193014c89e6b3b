// Backup sets of the 24 data files in a host folder: a set written from a data folder (the
// set 0 that an installation medium carries is one), restored into a data folder, the sets
// of a backup folder found and verified block by block. The layout is in
// docs/formats/backup-sets.md, the codec in src/formats/sicherung.h and the check, the
// same as the setup's, in src/formats/set_check.h; a save replaces a set as
// set_replacement.h does it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/set_check.h"
#include "formats/sicherung.h"
#include "medium/data_reader.h"
#include "medium/outcome.h"
#include "medium/progress.h"
#include "medium/set_replacement.h"
#include "platform/host/host_files.h"

namespace medium {

using formats::kDatenEndung;
using formats::kKopfEndung;
using formats::kSummenEndung;

// The files of one set number found in a backup folder; a path is empty when missing.
struct BackupSet {
  std::uint32_t number = 0;
  std::filesystem::path daten, kopf;
  std::filesystem::path summen;            // the set's checksum list TEInnnnn.SUM; empty: none
  std::filesystem::file_time_type zeit{};  // of the data file
  std::uint64_t bytes = 0;                 // of the data file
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

// The warning for the set of an interrupted save.
std::string interrupted_warning(const BackupSet& set);

// What is missing of an incomplete set: "header file TEI00000.W01 missing" or the like.
std::string incomplete_problem(const BackupSet& set);

struct OpenedSet {
  std::string kopf_datei;  // the bytes of the header file
  std::unique_ptr<platform::host::InputFile> data;
  std::uint64_t data_bytes = 0;
  std::optional<formats::ChecksumList> summen;  // when the set has its checksum list
};

// Reads the header file of a complete set and its checksum list, when it has one, and
// opens its data file; the problem, or empty. A list that cannot be read makes the set
// one that cannot be checked: "checksum list: line 3: checksum is not 32 hex digits".
std::string open_set(const BackupSet& set, OpenedSet& opened);

// How check_set reads a data file: each piece counted by `meter`, and with `summe` the
// whole file summed as it is read, to its end also where the check stops early, so that a
// check of a medium compares the file with its checksum list without reading it again.
struct SetReading {
  ProgressCounter* meter = nullptr;
  formats::ChecksumHasher* summe = nullptr;
  bool whole = false;  // set by check_set: summe holds the whole file, read without an error
};

// Checks an opened set, reading its data file once, with the setup's check, handing its
// files to `receiver` when there is one; without, nothing is written. A set with its
// checksum list is checked against it.
formats::SetCheck check_set(OpenedSet& set, formats::SetReceiver* receiver = nullptr,
                            SetReading* reading = nullptr);

// Paths are named in messages as they were given.
struct SaveSetOptions {
  // The set to write; without it, the number that follows the counter's, and the counter
  // is advanced after the set is in place.
  std::optional<std::uint32_t> number;
  std::filesystem::path counter;  // the counter file (ss.dat) when number is not given
  std::filesystem::path data;     // the folder of the data files
  std::filesystem::path backup;   // the folder of the sets, made when missing
};
struct SavedSet : Outcome {
  std::string name;  // "TEI00001"
  std::size_t files = 0;
  std::uint64_t records = 0, blocks = 0;
};
SavedSet save_set(const SaveSetOptions& options);

struct RestoreSetOptions {
  std::filesystem::path backup;  // the folder of the sets
  std::uint32_t number = 0;
  std::filesystem::path data;  // the data folder, made when missing
};
struct RestoredSet : Outcome {
  std::string name;
  std::size_t files = 0;
  std::uint64_t records = 0;
};
// Checks the set in full while writing its files, and puts them in place of the old ones
// only when the whole set checked out; a damaged set writes nothing.
RestoredSet restore_set(const RestoreSetOptions& options);

struct SetListing : Outcome {
  std::vector<BackupSet> sets;  // the complete ones, oldest first
};
SetListing list_sets(const std::filesystem::path& backup);

// How far the check of a sound set went.
enum class Checked {
  own_list,     // every file as its checksum list TEInnnnn.SUM lists it
  medium_list,  // both files as the medium's w_eiherX.sum lists them
  structure     // blocks and header only: the contents are not checksummed
};
struct VerifiedSet {
  std::string name;
  std::size_t files = 0;
  std::uint64_t records = 0;
  Checked checked = Checked::structure;
};
struct SetsVerified : Outcome {
  std::vector<VerifiedSet> sound;  // by number
};
// Checks set `number`, or every complete set of the folder, without writing anything. In
// a medium's folder with w_eiherX.sum, also the files of each set against it.
SetsVerified verify_sets(const std::filesystem::path& backup, std::optional<std::uint32_t> number);

}  // namespace medium
