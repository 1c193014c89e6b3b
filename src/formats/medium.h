// The names of the installation medium and of the installation on the target drive. The
// setup reads the medium by these names and weiherix-medium writes and checks it by them,
// so they are written down here once. Names are code page 1252.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace formats {

inline constexpr std::string_view kProduktname = "WEIHERIX";

// The archive pair beside the setup: catalog and data stream.
inline constexpr std::string_view kKatalogDatei = "w_eiherX.000";
inline constexpr std::string_view kDatenDatei = "w_eiherX.dat";
// The checksum list beside them (formats/checksums.h); a medium may go without it.
inline constexpr std::string_view kPruefsummenDatei = "w_eiherX.sum";

// The program folder on the target drive; the paths below are drive-relative.
inline constexpr std::string_view kProgrammOrdner = "\\WWEIHERIXD";
// The folder of the message text file and the file itself. The setup loads the texts
// right after writing the archive's first entry, so that entry should be this file.
inline constexpr std::string_view kTextOrdner = "\\WWEIHERIXD\\TDB";
inline constexpr std::string_view kTextDatei = "\\WWEIHERIXD\\TDB\\text.txt";
static_assert(kTextOrdner.starts_with(kProgrammOrdner) && kTextDatei.starts_with(kTextOrdner));

inline constexpr std::size_t kDokumentAnzahl = 4;
// The documents the setup copies from beside itself into the program folder, in the
// order it copies them; the first two carry the product name.
const std::array<std::string, kDokumentAnzahl>& dokumente();

}  // namespace formats
