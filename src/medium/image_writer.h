// The CD image of a medium, written by xorriso (iso_image.h).
#pragma once

#include <cstdint>
#include <filesystem>

#include "medium/medium_check.h"
#include "medium/progress.h"

namespace medium {

// Paths are named in messages as they were given.
struct ImageOptions {
  std::filesystem::path medium;  // a folder, a bundle or a CD image (open_medium.h)
  std::filesystem::path out;
  // The steps "unpacking" (of a bundle given as MEDIUM), "checking" and "imaging" (the
  // bytes of the image xorriso has written so far, of about the medium's).
  ProgressReport progress;
};
// The report of the check, and what was written.
struct ImageWritten : MediumReport {
  std::uint64_t bytes = 0;
};
// Checks the medium as verify_medium does, reading each file once, then has xorriso write
// the image of the files it carries, reading them once more, under a temporary name
// beside OUT, forces it to the disk and renames it into place.
ImageWritten write_image(const ImageOptions& options);

}  // namespace medium
