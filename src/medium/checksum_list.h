// The checksum list of a medium on the tool's side: made from the medium as it lies in a
// folder, read from it, and compared, so that "medium build" writes the list that
// "medium verify", "archive verify" and "backup verify" check against.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/archive.h"
#include "formats/checksums.h"
#include "medium/progress.h"

namespace medium {

// Sums every archive entry that the setup writes while check_archive walks the blocks.
class EntrySums : public formats::ArchiveReceiver {
 public:
  bool begin(const formats::ArchiveEntryReport& entry, formats::BlockSink& sink) override;
  bool end(const formats::ArchiveEntryReport& entry) override;
  std::string problem() const override { return {}; }

  // One line per entry summed whole, in catalog order.
  const std::vector<formats::ChecksumEntry>& entries() const { return entries_; }

 private:
  std::array<std::uint8_t, formats::kMaxBlockLaenge> block_{};
  std::optional<formats::ChecksumHasher> hasher_;
  std::vector<formats::ChecksumEntry> entries_;
};

// The line of a host file beside the setup, or nothing when it cannot be read. Given the
// file's line of a checksum list, it reads no more than the length that line gives: a file
// whose length differs is taken by its length alone, unread, and is then no file the list
// names, whatever it is (a link to a file of a terabyte, or to one of /proc).
std::optional<formats::ChecksumEntry> file_sum(const std::filesystem::path& file,
                                               const std::string& name,
                                               const formats::ChecksumEntry* listed = nullptr);

// The list of the medium in dir as it is: every archive entry, and the documents and the
// files of the initial data set that are there, each file read no further than the line
// of `expected` for it gives, when there is one.
struct MediumSums {
  formats::ChecksumList list;
  // The archive's error (its entries after it are not summed), and a file beside it that
  // cannot be read; empty when there is none.
  std::string archive_error, unreadable;
};
// `expected`, when given, bounds each read by the length the list gives; `progress`, when
// given, counts the bytes read.
MediumSums sum_medium(const std::filesystem::path& dir,
                      const formats::ChecksumList* expected = nullptr,
                      ProgressCounter* progress = nullptr);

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
