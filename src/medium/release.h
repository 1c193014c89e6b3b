// "weiherix-medium medium release": everything a vendor ships, from one source folder, in
// one folder OUTDIR:
//   medium/              the medium folder with setup.exe, as it goes onto a CD
//   weiherix-setup.iso   the CD image of it (medium iso)
//   weiherix-setup.exe   the bundle of it, one program to download (medium bundle)
//   weiherix-setup.cdx.json  the bill of materials of the bundle, which carries every
//                        program and file of the release (medium sbom)
//   SHA256SUMS           the SHA-256 of every file above, as sha256sum -c reads it
// With signing, setup.exe is signed before it goes into the medium, and the bundle last.
// Each part is checked after it is written, and OUTDIR then holds the whole release or,
// when anything failed or the run was killed, what it held before (docs/recovery.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "medium/bundle_writer.h"
#include "medium/outcome.h"
#include "medium/sbom.h"
#include "medium/signing.h"

namespace medium {

inline constexpr std::string_view kReleaseMedium = "medium";
inline constexpr std::string_view kReleaseImage = "weiherix-setup.iso";
inline constexpr std::string_view kReleaseBundle = "weiherix-setup.exe";
inline constexpr std::string_view kReleaseSbom = "weiherix-setup.cdx.json";
inline constexpr std::string_view kReleaseSums = "SHA256SUMS";

// Paths are named in messages as they were given.
struct ReleaseOptions {
  std::filesystem::path source;  // as for medium build
  std::optional<std::filesystem::path> texts;
  std::filesystem::path out;  // made when missing; other files in it stay
  // setup.exe and launcher.exe: SOURCE's own where it has them, else the Windows build's
  // of this width; the launcher also by path.
  Breite breite = Breite::x86;
  std::optional<std::filesystem::path> launcher;
  std::optional<Signing> signing;
  // The dates of the image (SOURCE_DATE_EPOCH, image_writer.h), and how the bill of
  // materials names its tool and its date (sbom.h; its target is the bundle).
  std::optional<std::int64_t> dates;
  SbomOptions sbom;
};

// A part of the release as OUTDIR holds it.
struct ReleasePart {
  std::string name;       // "medium/", "weiherix-setup.iso", ...
  std::size_t files = 0;  // the files it holds or names; 0 for the image
  std::uint64_t bytes = 0;
  std::vector<std::string> signatures;  // the lines of its programs' signatures
};

struct ReleaseWritten : Outcome {
  std::vector<ReleasePart> parts;  // in the order written; empty when nothing was placed
};
ReleaseWritten write_release(const ReleaseOptions& options);

// The lines of SHA256SUMS for the files of `dir`, below it and in the order of their
// names, as sha256sum writes them: 64 hex digits, two blanks, the path with "/" between
// its names. Nothing when a file cannot be read; `problem` says which.
std::optional<std::string> sha256_sums(const std::filesystem::path& dir,
                                       const std::vector<std::filesystem::path>& names,
                                       std::string& problem);

}  // namespace medium
