// "weiherix-medium medium iso": the medium as a CD image, written by xorriso (ISO 9660 with
// Joliet names, so that Windows sees the long document names with their umlauts, and the
// volume label WEIHERIX). "medium verify" reads such an image through xorriso as well.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace tools {

inline constexpr std::string_view kIsoVolume = "WEIHERIX";

// Whether the file is an ISO 9660 image: its primary volume descriptor names "CD001".
bool is_iso_image(const std::filesystem::path& path);

// Extracts the image into a scratch folder of the user's temporary folder, runs `check` on
// it and removes the folder again, whatever the check found. Returns check's exit code, or
// the tool's error code with a message when the image cannot be extracted.
int with_extracted_image(const std::filesystem::path& image,
                         const std::function<int(const std::filesystem::path&)>& check,
                         std::ostream& err);

// Checks the medium as "medium verify" does, then writes the image under a temporary name
// beside OUT, forces it to the disk and renames it into place. Returns the exit code.
int run_medium_iso(const std::string& medium, const std::string& out, std::ostream& stdout_,
                   std::ostream& err);

// Adds "iso" to the "medium" command; the command stores its exit code.
void add_iso_command(CLI::App& medium, int& exit_code);

}  // namespace tools
