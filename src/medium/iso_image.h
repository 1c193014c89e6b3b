// A CD image of a medium, as xorriso writes and reads it: ISO 9660 with Joliet names, so
// that Windows sees the long document names with their umlauts, and the volume label
// WEIHERIX.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace medium {

inline constexpr std::string_view kIsoVolume = "WEIHERIX";
inline constexpr std::string_view kXorriso = "xorriso";
inline constexpr std::string_view kNoXorriso = "xorriso is not installed (Debian package xorriso)";

// Whether the file is an ISO 9660 image: its primary volume descriptor names "CD001".
bool is_iso_image(const std::filesystem::path& path);

// Runs xorriso with the arguments after those every run starts with; an empty text when
// it ended with 0, else why not. `tick`, when given, is called about ten times a second
// while xorriso runs.
std::string run_xorriso(const std::vector<std::string>& args,
                        const std::function<void()>& tick = {});

// Extracts the whole image into the existing folder `into`; an empty text, else why not.
std::string extract_image(const std::filesystem::path& image, const std::filesystem::path& into);

}  // namespace medium
