// The checksum list of a medium on the tool's side: its lines summed from the files as
// they are read, read from the medium, and compared, so that "medium build" writes the
// list that "medium verify", "archive verify" and "backup verify" check against.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/checksums.h"
#include "medium/progress.h"

namespace medium {

// The line of a host file beside the setup, or nothing when it cannot be read to its end.
// Given the file's line of a checksum list, it reads no more than the length that line
// gives: a file whose length differs is taken by its length alone, unread, and is then no
// file the list names, whatever it is (a link to a file of a terabyte, or to one of /proc).
// Each piece read is counted by `counter` when there is one.
std::optional<formats::ChecksumEntry> file_sum(const std::filesystem::path& file,
                                               const std::string& name,
                                               const formats::ChecksumEntry* listed = nullptr,
                                               ProgressCounter* counter = nullptr);

// The list beside the medium in dir. `present` false: the medium has none.
struct ListOnMedium {
  bool present = false;
  std::optional<formats::ChecksumList> list;
  std::string problem;  // "w_eiherX.sum: line 2: ..." when present and not readable
};
ListOnMedium read_checksum_list(const std::filesystem::path& dir);

// What to compare: archive entries, files beside the setup, or both.
enum class Compare { entries, files, all };

// Every difference between the list and what was found that the setup refuses, one line
// each: a file the list lacks, a length or a checksum that differs, and a file it names
// that is missing where it is among `names` (code page 1252), the files the setup looks
// for. Lines the setup passes over (for an entry the archive does not have, for a file it
// does not copy, for a missing file it does not look for) go to `passed_over` when given.
std::vector<std::string> compare_with_list(const formats::ChecksumList& expected,
                                           const std::vector<formats::ChecksumEntry>& found,
                                           Compare what, const std::vector<std::string>& names,
                                           std::vector<std::string>* passed_over = nullptr);

// The names of the files beside the setup that a list may name: the four documents and the
// two files of the initial data set (code page 1252).
std::vector<std::string> medium_list_names();

}  // namespace medium
