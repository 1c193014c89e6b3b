// The CD image of a medium, written by xorriso (iso_image.h).
#pragma once

#include <cstdint>
#include <filesystem>

#include "medium/medium_check.h"

namespace medium {

// Paths are named in messages as they were given.
struct ImageOptions {
  std::filesystem::path medium;  // a folder, a bundle or a CD image (open_medium.h)
  std::filesystem::path out;
  ProgressCallback progress;  // hears of the check and of the image as it grows
};
// The report of the check, and what was written.
struct ImageWritten : MediumReport {
  std::uint64_t bytes = 0;
};
// Checks the medium as verify_medium does, then writes the image of the files it carries
// under a temporary name beside OUT, forces it to the disk and renames it into place.
ImageWritten write_image(const ImageOptions& options);

}  // namespace medium
