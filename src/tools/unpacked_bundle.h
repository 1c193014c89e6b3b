// A bundle read back as the medium it carries, for the commands that check a medium
// (medium verify, medium simulate): its files unpacked and checked as the launcher does it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tools {

// Whether the medium argument names a Windows program (a file that begins with "MZ"): a
// medium is a folder, so such a file is taken for a bundle, whatever its name.
bool names_a_bundle(const std::filesystem::path& medium);

// Unpacks the bundle `bundle` (as typed: `shown`) into the existing folder `into`, each
// file checked for its length and XXH3-128 as it is written. The message, naming the
// bundle, when it is no sound bundle or a file cannot be written.
std::optional<std::string> unpack_bundle(const std::filesystem::path& bundle,
                                         const std::string& shown,
                                         const std::filesystem::path& into);

// A new folder "weiherix-bundle-N" in the user's temporary folder with the bundle unpacked
// into it, removed with everything in it when the object ends, in every way (a failed
// unpacking leaves nothing either).
class UnpackedBundle {
 public:
  UnpackedBundle(const std::filesystem::path& bundle, const std::string& shown);
  ~UnpackedBundle();
  UnpackedBundle(const UnpackedBundle&) = delete;
  UnpackedBundle& operator=(const UnpackedBundle&) = delete;

  // The message when there is no folder with the medium; then folder() is empty.
  const std::optional<std::string>& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::optional<std::string> error_;
};

}  // namespace tools
