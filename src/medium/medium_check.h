// The check of a medium the way the setup will read it. A medium is the folder that
// setup.exe is started from: the archive pair, the four documents the setup copies into
// \WWEIHERIXD, the initial data set TEI00000 that it restores when the target has no master
// data yet, and the checksum list w_eiherX.sum; or a bundle or CD image that carries them
// (open_medium.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checksums.h"
#include "medium/archive_reader.h"
#include "medium/outcome.h"
#include "medium/progress.h"

namespace medium {

// The file name of the compiled text source: a list entry whose source is this file in
// the source folder gets the texts compiled from texte.tsv instead. (Not the text file's
// path on the medium, formats::kTextDatei.)
inline constexpr std::string_view kCompiledTextsName = "text.txt";

// Why the file is no Windows GUI program of i386 or AMD64 as far as its headers say, or
// nothing, with the name of its machine in `machine` ("i386", "AMD64"): what setup.exe and
// launcher.exe must be for Windows to start them.
std::optional<std::string> program_problem(const std::filesystem::path& file, std::string& machine);

struct MediumReport : Outcome {
  std::vector<std::string> summary;  // one line per part of the medium
};

// What an operation that wrote a medium read of it already, so that the check reads no
// byte again: medium build checks the archive on the way to the disk and sums each
// document as it copies it.
struct AlreadyRead {
  std::optional<ArchiveRead> archive;
  std::vector<formats::ChecksumEntry> files;  // of documents, named as the checksum list does
};

struct CheckMediumOptions {
  const AlreadyRead* read = nullptr;
  ProgressCallback progress;  // the step "checking": the bytes of the medium's files
};

// Checks the medium in the folder dir: archive, text file, documents, initial data set,
// checksum list, reading each file once (the archive's data file walks its blocks, sums
// its entries and hands on the text file in one pass). Every problem found is one of the
// report's.
MediumReport check_medium(const std::filesystem::path& dir, const CheckMediumOptions& options = {});

struct MediumVerified : MediumReport {};
// Opens the medium at path (a folder, a bundle or a CD image) and checks it; the report
// names the files of a bundle or image as files of it. The progress has the step
// "unpacking" of a bundle before the check's.
MediumVerified verify_medium(const std::filesystem::path& path,
                             const ProgressCallback& progress = {});

}  // namespace medium
