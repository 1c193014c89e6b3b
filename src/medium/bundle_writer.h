// "weiherix-medium medium bundle": one Windows program that carries a whole medium. The
// launcher (our own, from the Windows build) is followed by every file of the medium,
// setup.exe first, each compressed as it is read, as the smallest of its zlib and LZMA
// streams, and by the directory and trailer of docs/formats/bundle.md; no file is held
// whole. The same medium and launcher always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "medium/medium_check.h"
#include "medium/progress.h"
#include "medium/signing.h"

namespace medium {

// The width of the Windows programs a bundle carries. 32 bits by default: one download
// that runs on 32-bit and 64-bit Windows alike.
enum class Breite { x86, x64 };

inline constexpr std::string_view kLauncherName = "launcher.exe";
// Where each Windows build puts its programs, relative to the folder of a natively built
// tool (build/native/bin).
inline constexpr std::string_view kBuild32 = "../../windows32/bin";
inline constexpr std::string_view kBuild64 = "../../windows/bin";

// Paths are named in messages as they were given.
struct BundleOptions {
  std::filesystem::path medium;  // a folder, a bundle or a CD image (open_medium.h)
  std::filesystem::path out;
  Breite breite = Breite::x86;
  std::optional<std::filesystem::path> launcher;
  // setup.exe is signed before it goes in, unless it is signed already, and the bundle last.
  std::optional<Signing> signing;
  // The steps "unpacking" (of a bundle given as MEDIUM), "checking" and "compressing".
  ProgressCallback progress;
};

// The program `name` (setup.exe, launcher.exe) that a bundle of `medium` gets: the medium's
// own, else the one of the Windows build of that width beside this tool's build; nothing
// when neither is there.
std::optional<std::filesystem::path> program_for_bundle(const std::filesystem::path& medium,
                                                        std::string_view name, Breite breite);

// The report of the check, and what was written.
struct BundleWritten : MediumReport {
  std::size_t files = 0;                // the files of the medium it carries
  std::uint64_t bytes = 0;              // of the bundle
  std::vector<std::string> signatures;  // what was signed: setup.exe, then the bundle
};
// Checks the medium as verify_medium does, then writes the bundle of the files it carries
// under a temporary name beside OUT, forces it to the disk, signs it when asked and renames
// it into place. Its setup.exe is signed beside OUT first.
BundleWritten write_bundle(const BundleOptions& options);

}  // namespace medium
