// The CD image of a medium, written by xorriso (iso_image.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "medium/medium_check.h"
#include "medium/progress.h"
#include "medium/signing.h"

namespace medium {

// Paths are named in messages as they were given.
struct ImageOptions {
  std::filesystem::path medium;  // a folder, a bundle or a CD image (open_medium.h)
  std::filesystem::path out;
  // The time (seconds since 1970, UTC) that every date of the image takes, the volume's and
  // each file's, so that the same medium always gives the same image (SOURCE_DATE_EPOCH);
  // without it the volume is dated now and each file by its modification time.
  std::optional<std::int64_t> dates;
  // The medium's programs (setup.exe, launcher.exe) are signed on their way into the
  // image, unless they are signed already; the medium itself stays as it is.
  std::optional<Signing> signing;
  // The steps "unpacking" (of a bundle given as MEDIUM), "checking" and "imaging" (the
  // bytes of the image xorriso has written so far, of about the medium's).
  ProgressCallback progress;
};
// The report of the check, and what was written.
struct ImageWritten : MediumReport {
  std::uint64_t bytes = 0;
  std::vector<std::string> signatures;  // a line for each program signed
};
// Checks the medium as verify_medium does, reading each file once, then has xorriso write
// the image of the files it carries, reading them once more, under a temporary name beside
// OUT, forces it to the disk and renames it into place. Every file and folder of the image
// belongs to user and group 0 with the modes 644 and 755, not to whoever built the medium.
ImageWritten write_image(const ImageOptions& options);

// Why no image can be written whatever the medium: xorriso is missing, or the signing's
// files or token are not usable; nothing when both are ready.
std::optional<std::string> image_tools_problem(const std::optional<Signing>& signing);

}  // namespace medium
