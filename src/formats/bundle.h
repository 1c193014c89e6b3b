// The bundle: one Windows program that carries a whole medium. The launcher's PE image comes
// first, then each file of the medium as a stream of its own (zlib, or LZMA, for programs
// behind the x86 branch filter), the directory that names them and a trailer that finds the
// directory, also behind an Authenticode signature added later. weiherix-medium writes it and the
// launcher reads it; the layout is in docs/formats/bundle.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checksums.h"
#include "formats/problem.h"

namespace formats {

// The directory's magic ends in its version: 2 names each file's kind of stream; 1, which
// only the tool still reads, had zlib streams only.
inline constexpr std::string_view kBundleVerzeichnisMagic{"WXDIR\0\0\2", 8};
inline constexpr std::uint8_t kBundleVersion = 2;
inline constexpr std::uint8_t kBundleVersionNurZlib = 1;
inline constexpr std::string_view kBundleMagic = "WXBUNDLE";
inline constexpr std::size_t kBundleMaxDateien = 64;
inline constexpr std::size_t kBundleMaxNamenslaenge = 63;
// The program the launcher starts; a bundle without it is refused.
inline constexpr std::string_view kSetupProgramm = "setup.exe";
// Signing tools pad the file to a multiple of 8 bytes before the signature.
inline constexpr std::size_t kBundleMaxFuellung = 7;

// Where the fields lie: each offset is the sum of the fields before it, so the layouts
// read as the tables of docs/formats/bundle.md.
namespace bundle_kopf {  // the head of the directory
inline constexpr std::size_t kOffsetMagic = 0;
inline constexpr std::size_t kSizeMagic = kBundleVerzeichnisMagic.size();
inline constexpr std::size_t kOffsetAnzahl = kOffsetMagic + kSizeMagic;
inline constexpr std::size_t kSizeAnzahl = 4;
}  // namespace bundle_kopf
inline constexpr std::size_t kBundleKopfGroesse =
    bundle_kopf::kOffsetAnzahl + bundle_kopf::kSizeAnzahl;
static_assert(kBundleKopfGroesse == 12);

// How a file is packed in the payload (docs/formats/bundle.md).
enum class StromArt : std::uint8_t {
  zlib = 0,      // a zlib stream
  lzma = 1,      // LZMA: its 5 bytes of properties, then the data with its end mark
  lzma_x86 = 2,  // the same of the file behind the x86 branch filter (x86_filter.h)
};
inline constexpr std::uint8_t kStromArten = 3;

// The largest LZMA dictionary a reader takes: what it allocates for a stream is bounded by
// it (and the probabilities' table, at most 6 MiB with the largest lc + lp), whatever a
// damaged or hostile stream claims. The tool writes smaller ones.
inline constexpr std::uint32_t kLzmaMaxWoerterbuch = 64u << 20;

// An entry is its name (a length byte, then that many bytes) followed by these fields;
// version 1 had no kind, and its fields began with the offset.
namespace bundle_eintrag {
inline constexpr std::size_t kOffsetArt = 0;
inline constexpr std::size_t kSizeArt = 1;
inline constexpr std::size_t kOffsetOffset = kOffsetArt + kSizeArt;
inline constexpr std::size_t kSizeOffset = 8;
inline constexpr std::size_t kOffsetGepackt = kOffsetOffset + kSizeOffset;
inline constexpr std::size_t kSizeGepackt = 8;
inline constexpr std::size_t kOffsetLaenge = kOffsetGepackt + kSizeGepackt;
inline constexpr std::size_t kSizeLaenge = 8;
inline constexpr std::size_t kOffsetSumme = kOffsetLaenge + kSizeLaenge;
inline constexpr std::size_t kSizeSumme = 16;
}  // namespace bundle_eintrag
inline constexpr std::size_t kBundleEintragFelder =
    bundle_eintrag::kOffsetSumme + bundle_eintrag::kSizeSumme;
static_assert(kBundleEintragFelder == 41);
// No sound directory is longer: 64 entries with names of 63 bytes.
inline constexpr std::size_t kBundleMaxVerzeichnis =
    kBundleKopfGroesse + kBundleMaxDateien * (1 + kBundleMaxNamenslaenge + kBundleEintragFelder);

namespace bundle_trailer {
inline constexpr std::size_t kOffsetMagic = 0;
inline constexpr std::size_t kSizeMagic = kBundleMagic.size();
inline constexpr std::size_t kOffsetNutzlast = kOffsetMagic + kSizeMagic;
inline constexpr std::size_t kSizeNutzlast = 8;
inline constexpr std::size_t kOffsetVerzeichnislaenge = kOffsetNutzlast + kSizeNutzlast;
inline constexpr std::size_t kSizeVerzeichnislaenge = 8;
inline constexpr std::size_t kOffsetVerzeichnissumme =
    kOffsetVerzeichnislaenge + kSizeVerzeichnislaenge;
inline constexpr std::size_t kSizeVerzeichnissumme = 8;
}  // namespace bundle_trailer
inline constexpr std::size_t kBundleTrailerGroesse =
    bundle_trailer::kOffsetVerzeichnissumme + bundle_trailer::kSizeVerzeichnissumme;
static_assert(kBundleTrailerGroesse == 32);

struct BundleEintrag {
  std::string name;           // code page 1252, a plain file name
  std::uint64_t offset = 0;   // of its stream, from the start of the payload
  std::uint64_t gepackt = 0;  // length of the stream
  std::uint64_t laenge = 0;   // length of the unpacked file
  Checksum summe;             // XXH3-128 of the unpacked file
  StromArt art = StromArt::zlib;
  bool operator==(const BundleEintrag&) const = default;
};

struct BundleTrailer {
  std::uint64_t nutzlast = 0;           // file offset of the payload
  std::uint64_t verzeichnislaenge = 0;  // byte length of the directory
  std::uint64_t verzeichnissumme = 0;   // XXH3-64 of the directory
  bool operator==(const BundleTrailer&) const = default;

  void encode(std::span<std::uint8_t, kBundleTrailerGroesse> out) const;
  // Nothing when the bytes do not begin with the trailer's magic.
  static std::optional<BundleTrailer> decode(
      std::span<const std::uint8_t, kBundleTrailerGroesse> in);
};

// XXH3-64 of the directory's bytes, as its trailer holds it.
std::uint64_t bundle_verzeichnissumme(std::span<const std::uint8_t> verzeichnis);

// The directory's bytes, of version 2 unless told (1 can say zlib streams only). The
// entries must be sound (bundle_verzeichnis_problem says so).
std::string encode_bundle_verzeichnis(std::span<const BundleEintrag> eintraege,
                                      std::uint8_t version = kBundleVersion);

// Why the entries are no sound directory of a payload of `nutzlast_laenge` bytes, or
// nothing: 1 to 64 entries, plain unique names of 1 to 63 bytes, one of them setup.exe,
// each of a known kind of stream,
// the streams one after the other from offset 0 to the end of the payload, the lengths of
// the unpacked files adding up within 64 bits.
std::optional<Problem> bundle_verzeichnis_problem(std::span<const BundleEintrag> eintraege,
                                                  std::uint64_t nutzlast_laenge);

struct BundleVerzeichnisRead {
  std::vector<BundleEintrag> eintraege;
  std::uint8_t version = kBundleVersion;
  std::optional<Problem> problem;

  const Problem* error() const { return problem ? &*problem : nullptr; }
};
// Reads the directory of a payload of `nutzlast_laenge` bytes, of version 2 or 1; every
// field is checked before it is taken, and bytes behind the last entry are refused.
BundleVerzeichnisRead decode_bundle_verzeichnis(std::span<const std::uint8_t> bytes,
                                                std::uint64_t nutzlast_laenge);

// Where the parts of a sound bundle lie, all as file offsets.
struct BundleLage {
  std::uint64_t nutzlast = 0;     // the payload's start
  std::uint64_t verzeichnis = 0;  // the directory's start = the payload's end
  std::uint64_t trailer = 0;      // the trailer's start
  std::vector<BundleEintrag> eintraege;
  std::uint8_t version = kBundleVersion;  // of the directory
};

// Reads `out.size()` bytes at a file offset; false when that is not possible.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Why the file of `groesse` bytes is no sound bundle, or nothing, with `lage` filled in.
// Reads only through `read`, and only within bounds it has checked: the PE headers
// (read_pe_headers) and their security directory, the trailer before the signature or the
// end of the file, the directory with its checksum and every entry against the payload.
std::optional<Problem> check_bundle(std::uint64_t groesse, const ReadAt& read, BundleLage& lage);

// The same on bytes held whole.
std::optional<Problem> check_bundle(std::span<const std::uint8_t> datei, BundleLage& lage);

// Why the program of `groesse` bytes cannot head a bundle, or nothing: its PE headers are
// read as check_bundle reads them, and a signature of its own would end the file before
// the payload that follows it.
std::optional<Problem> launcher_problem(std::uint64_t groesse, const ReadAt& read);

}  // namespace formats
