// A medium as every operation that takes one finds it: a folder, a bundle (medium bundle)
// or a CD image (medium iso). A bundle is unpacked, and an image extracted by xorriso, into
// a scratch folder of its own (scratch_folder.h: it goes when the opened medium does, and
// at a stop of the run), and the files are read there as a folder's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "medium/outcome.h"
#include "medium/progress.h"
#include "platform/host/host_files.h"
#include "platform/host/scratch_folder.h"

namespace medium {

enum class MediumKind { folder, bundle, image };

struct OpenMediumOptions {
  // Where a bundle or image is unpacked: a new folder in the user's temporary folder when
  // not given, else this folder, made when missing and left to the caller to remove.
  std::optional<std::filesystem::path> into;
  ProgressCallback progress;  // the step "unpacking" of a bundle
};

class OpenedMedium {
 public:
  // `path` is named in messages as it was given.
  explicit OpenedMedium(const std::filesystem::path& path, const OpenMediumOptions& options = {});
  ~OpenedMedium();
  OpenedMedium(const OpenedMedium&) = delete;
  OpenedMedium& operator=(const OpenedMedium&) = delete;

  // Why there is no medium to read; then folder() is empty.
  const std::optional<Problem>& problem() const { return problem_; }
  // What the opening left out, a warning each: the entries of an image that are no files
  // (links, devices, pipes). Names as shown() gives them.
  std::vector<Problem> warnings() const;
  MediumKind kind() const { return kind_; }
  // The folder that holds the medium's files.
  const std::filesystem::path& folder() const { return folder_; }
  // The text with the scratch folder named as the bundle or image it came from.
  std::string shown(std::string text) const;
  // Names the scratch folder in every problem as shown() does.
  void show_in(Outcome& outcome) const;
  // Removes the scratch folder now: what could not be removed, for a warning.
  platform::host::HostResult close();

 private:
  MediumKind kind_ = MediumKind::folder;
  std::filesystem::path given_, folder_;
  platform::host::ScratchFolder scratch_;
  std::optional<Problem> problem_;
  std::vector<std::filesystem::path> left_out_;
};

}  // namespace medium
