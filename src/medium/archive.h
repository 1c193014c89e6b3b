// The archive pair "w_eiherX.000" and "w_eiherX.dat" that the setup unpacks onto the
// target drive: packed from a list of files, listed, verified, and extracted below a host
// folder. The layout is in docs/formats/archive.md; archive_reader.h reads a pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "medium/archive_reader.h"
#include "medium/outcome.h"
#include "medium/progress.h"

namespace medium {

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

// Checks that every source of a parsed list can be packed, then writes the pair into
// out_dir, reading each source once: the data stream is checked as the setup reads it on
// its way to the disk (a pair that does not pass is not written). The list's warnings and
// errors, and the check's error, are the outcome's. With `read`, the check with every
// entry summed goes there, for a check of the medium that reads the pair no more; the
// step "packing" of `progress` counts the sources' bytes.
Outcome pack_entries(PackList list, std::string_view list_name,
                     const std::filesystem::path& out_dir, ArchiveRead* read = nullptr,
                     const ProgressCallback& progress = {});

// Paths are named in messages as they were given.
struct PackArchiveOptions {
  std::filesystem::path list;  // a relative source is taken from the list's folder
  std::filesystem::path out;   // made when missing
};
// Reads the list, then packs it as pack_entries does.
Outcome pack_archive(const PackArchiveOptions& options);

struct ArchiveListing : Outcome {
  std::vector<ArchiveEntryReport> entries;  // the catalog's, as far as it could be read
};
// The catalog of the pair in dir, each entry with the bytes the data file gives it.
ArchiveListing list_archive(const std::filesystem::path& dir);

struct ArchiveVerified : Outcome {
  std::size_t files = 0;    // the entries the setup writes
  std::uint64_t bytes = 0;  // their bytes
  bool listed = false;      // each checked against the checksum list beside the pair
};
// Checks the pair as the setup reads it and, with w_eiherX.sum beside it, every entry
// against the list.
ArchiveVerified verify_archive(const std::filesystem::path& dir);

struct ExtractArchiveOptions {
  std::filesystem::path archive;  // the folder holding the pair
  std::filesystem::path target;   // the folder to write below
};
// Writes every file of the pair below the target, its name's folders as folders; the
// files take their places only when the whole pair is sound and, with a checksum list
// beside it, each is as listed.
Outcome extract_archive(const ExtractArchiveOptions& options);

}  // namespace medium
