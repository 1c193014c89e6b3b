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

}  // namespace medium
