// The archive pair "w_eiherX.000" and "w_eiherX.dat" of a folder as the setup finds it,
// read and checked by the setup's rules; the layout is in docs/formats/archive.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/archive.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "medium/data_reader.h"
#include "medium/progress.h"
#include "platform/host/host_files.h"

namespace medium {

using formats::ArchiveEntryReport;
using formats::ArchiveReport;
using formats::kDatenDatei;
using formats::kKatalogDatei;

struct OpenedArchive {
  std::optional<std::string> katalog;               // nothing when it cannot be read
  std::unique_ptr<platform::host::InputFile> data;  // null when it cannot be opened
  std::filesystem::path data_path;                  // the data file, as found in the folder
  std::uint64_t data_length = 0;                    // its length, as the folder gives it
  // Why a file could not be read, naming it as the user's folder leads to it:
  // "medium/w_eiherX.000: no such file"; empty when it could.
  std::string katalog_problem;
  std::string data_problem;
};

// Reads the catalog of the pair in dir, as much of it as a catalog has (the setup reads no
// more), and opens its data file.
OpenedArchive open_archive(const std::filesystem::path& dir);
// Checks an opened pair whose catalog could be read, reading its data file once and only as
// far as the catalog's blocks go; a data file that could not be read is named as
// data_problem names it. `reader`, when given, reads the data file in place of the opened
// one; `progress`, when given, counts the bytes read from the opened one.
ArchiveReport check_archive(OpenedArchive& archive, formats::ArchiveReceiver* receiver,
                            const formats::StreamReader* reader = nullptr,
                            ProgressCounter* progress = nullptr);

// What one walk over an archive's data gives a check of a medium: the archive's report,
// the bytes of entry 1 (the text file the setup loads) and, when summed, the length and
// XXH3-128 of every entry for the comparison with the checksum list.
struct ArchiveRead {
  ArchiveReport report;
  std::optional<std::string> texts;          // entry 1, when it was handed on whole
  std::vector<formats::ChecksumEntry> sums;  // every entry handed on whole, in catalog order
};

// Takes what ArchiveRead holds while check_archive walks the blocks that `data` reads.
// The blocks are taken where the reader holds them: summed there, never copied, apart
// from the text file's few kilobytes.
class ArchiveTake : public formats::ArchiveReceiver {
 public:
  ArchiveTake(DataReader& data, bool sum) : data_(data), sum_(sum) {}

  bool begin(const ArchiveEntryReport& entry, formats::BlockSink& sink) override;
  bool end(const ArchiveEntryReport& entry) override;
  std::string problem() const override { return {}; }

  // What was taken, with the report of the walk.
  ArchiveRead result(ArchiveReport report) &&;

 private:
  DataReader& data_;
  bool sum_;
  bool text_ = false;  // the entry handed on is entry 1
  std::string texts_;
  std::optional<formats::ChecksumHasher> hasher_;
  ArchiveRead read_;
};

// Checks an opened pair whose catalog could be read as check_archive does, reading its
// data file once, with every entry summed when `sum` says so; each piece read is counted
// by `meter` when there is one.
ArchiveRead read_archive(OpenedArchive& archive, bool sum, ProgressCounter* meter = nullptr);

}  // namespace medium
