// The placing of a whole medium into its output folder, whole or not at all, for every
// command that writes one: the new medium is written into a working folder inside the
// output folder, so that its files take their places by renaming on that folder's own
// file system (also where the folder is the root of a mounted one, a USB stick), and
// only once all of them are on the disk (docs/recovery.md, the working-folder journal).
// The medium files there before go; other files of the folder, setup.exe say, stay.
#pragma once

#include <filesystem>

#include "medium/outcome.h"
#include "medium/working_folder.h"

namespace medium {

class MediumPlacing {
 public:
  explicit MediumPlacing(std::filesystem::path out_dir);

  // Makes good what an interrupted placing left in the output folder (a line in
  // outcome.done), then makes the folder when it is missing and the working folder in it;
  // false after the errors.
  bool begin(Outcome& outcome);
  // The folder the new medium is written into: nothing but the medium's own files.
  std::filesystem::path staging() const { return work_.neu(); }
  // A file of the run's own beside it, gone with the working folder.
  std::filesystem::path scratch(const std::filesystem::path& name) const {
    return work_.scratch(name);
  }
  // Puts the medium of staging() in place of the medium files of the output folder; false
  // after the error, with the folder as it was.
  bool place(Outcome& outcome);

 private:
  std::filesystem::path out_dir_;
  WorkingFolder work_;
};

}  // namespace medium
