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

// That xorriso is not there, and how the user gets it.
std::string no_xorriso();

// Whether the file is an ISO 9660 image: its primary volume descriptor names "CD001".
bool is_iso_image(const std::filesystem::path& path);

// Runs xorriso with the arguments after those every run starts with, calling `meanwhile`
// now and then while it runs; an empty text when it ended with 0, else why not, with the
// last lines it wrote. What it writes is shown only so.
std::string run_xorriso(const std::vector<std::string>& args,
                        const std::function<void()>& meanwhile = {});

// Extracts the whole image into the existing folder `into`; an empty text, else why not.
// Only its files and folders are the medium's: each symbolic link of the image (Rock
// Ridge; Windows sees none, Joliet has none), which would lead a reader out of the image,
// and each device or pipe is removed again and named in `no_files`.
std::string extract_image(const std::filesystem::path& image, const std::filesystem::path& into,
                          std::vector<std::filesystem::path>& no_files);

}  // namespace medium
