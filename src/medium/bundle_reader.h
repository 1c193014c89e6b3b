// A bundle read back as the medium it carries: its files unpacked and checked as the
// launcher does it (open_medium.h opens a bundle so), its bytes read in pieces from the
// file, never held whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/bundle.h"
#include "medium/progress.h"
#include "platform/host/host_files.h"

namespace medium {

// Whether the medium argument names a Windows program (a file that begins with "MZ"): a
// medium is a folder, so such a file is taken for a bundle, whatever its name.
bool names_a_bundle(const std::filesystem::path& medium);

// A bundle's file read at the offsets its readers ask for (formats::ReadAt): in order as
// long as the reads follow each other, as the unpacking's do, with a seek where one does
// not (to the trailer, the directory, a stream's Adler-32).
class BundleFile {
 public:
  platform::host::HostResult open(const std::filesystem::path& path);
  std::uint64_t size() const { return size_; }
  formats::ReadAt reader();

 private:
  bool read(std::uint64_t offset, std::span<std::uint8_t> out);

  platform::host::InputFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// Unpacks the bundle `bundle` (as typed: `shown`) into the existing folder `into`, each
// file checked for its length and XXH3-128 as it is written, with the step "unpacking"
// of `progress`. The message, naming the bundle, when it is no sound bundle or a file
// cannot be written.
std::optional<std::string> unpack_bundle(const std::filesystem::path& bundle,
                                         const std::string& shown,
                                         const std::filesystem::path& into,
                                         const ProgressCallback& progress = {});

}  // namespace medium
