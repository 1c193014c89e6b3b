// A bundle read back as the medium it carries: its files unpacked and checked as the
// launcher does it (open_medium.h opens a bundle so).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace medium {

// Whether the medium argument names a Windows program (a file that begins with "MZ"): a
// medium is a folder, so such a file is taken for a bundle, whatever its name.
bool names_a_bundle(const std::filesystem::path& medium);

// Unpacks the bundle `bundle` (as typed: `shown`) into the existing folder `into`, each
// file checked for its length and XXH3-128 as it is written. The message, naming the
// bundle, when it is no sound bundle or a file cannot be written.
std::optional<std::string> unpack_bundle(const std::filesystem::path& bundle,
                                         const std::string& shown,
                                         const std::filesystem::path& into);

}  // namespace medium
