// The installation archive: a catalog "w_eiherX.000" naming up to 30 files, and a data
// file "w_eiherX.dat" holding their contents as length-prefixed blocks. The layout is in
// docs/formats/archive.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr std::size_t kArchivEintraege = 30;
inline constexpr std::size_t kArchivNamenslaenge = 60;
// Name length, name, number of blocks.
inline constexpr std::size_t kArchivEintragGroesse = 1 + kArchivNamenslaenge + 2;
// Number of entries in use, then the 30 entries.
inline constexpr std::size_t kKatalogGroesse = 1 + kArchivEintraege * kArchivEintragGroesse;
static_assert(kKatalogGroesse == 1891);
inline constexpr std::size_t kBlockKopf = 2;            // the block's length
inline constexpr std::size_t kMaxBlockLaenge = 16384;  // the reader's buffer

struct ArchivEintrag {
  std::string name;  // code page 1252, drive-relative; empty = passed over
  std::uint16_t bloecke = 0;
};

struct Katalog {
  std::uint8_t anzahl = 0;  // entries in use; a valid catalog has at most 30
  std::array<ArchivEintrag, kArchivEintraege> eintraege;
};

// Encodes the catalog; names longer than 60 characters are cut.
void encode_katalog(const Katalog& katalog, std::uint8_t* out);
// Decodes kKatalogGroesse bytes. A name length above 60 counts as 60.
Katalog decode_katalog(const std::uint8_t* in);

// Why a catalog name must not be written, or empty when it is a plain path on the target
// drive: starting at its root (or its current folder), no drive, colon, UNC or device
// name, no empty, "." or ".." component, no character Windows does not allow in names.
std::string archivname_fehler(std::string_view name);

}  // namespace formats
