// The build of a whole installation medium from a source folder:
//   archiv.lst   the list of "archive pack"; a relative source is taken from the folder
//   texte.tsv    the text source, compiled for the list's source "text.txt"
//   dokumente/   the four documents under their names on the medium
//   daten/       the 24 data files of the initial data set (optional)
// Each source byte is read once: the archive is checked as the setup reads it, and summed
// for the checksum list, on its way to the disk, and each document is summed as it is
// copied. The medium is checked as medium_check.h checks it, handed what was read on the
// way, before it replaces the medium files of the output folder, whole or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "medium/medium_check.h"
#include "medium/progress.h"

namespace medium {

inline constexpr std::string_view kListDatei = "archiv.lst";
inline constexpr std::string_view kTextQuelle = "texte.tsv";
inline constexpr std::string_view kDokumentOrdner = "dokumente";
inline constexpr std::string_view kAnfangsdatenOrdner = "daten";

struct MediumBuildOptions {
  std::filesystem::path source;
  // The text source to compile; without it, SOURCE/texte.tsv when it exists.
  std::optional<std::filesystem::path> texts;
  std::filesystem::path out;  // made when missing
  // The steps "packing" (the archive's sources), "copying" (the documents) and "checking".
  ProgressCallback progress;
};

// What was built: on success, the check's summary of the medium written.
struct MediumBuilt : MediumReport {};
MediumBuilt build_medium(const MediumBuildOptions& options);

}  // namespace medium
