// "weiherix-medium medium bundle": one Windows program that carries a whole medium. The
// launcher (our own, from the Windows build) is followed by every file of the medium,
// setup.exe first, each compressed with zlib, and by the directory and trailer of
// docs/formats/bundle.md. The same medium and launcher always give the same bytes.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace tools {

// The launcher's name beside the medium's setup.exe, and where the Windows build puts it
// relative to the folder of a natively built tool (build/native/bin).
inline constexpr std::string_view kLauncherName = "launcher.exe";
inline constexpr std::string_view kLauncherInBuild = "../../windows/bin/launcher.exe";

struct BundleRequest {
  std::string medium;
  std::string out;
  std::optional<std::string> launcher;
  std::optional<std::string> cert, key;  // both or neither: sign with osslsigncode
};

// The launcher a bundle of `medium` gets without --launcher: launcher.exe beside its
// setup.exe, else the Windows build's beside this tool's build; nothing when neither is.
std::optional<std::filesystem::path> default_launcher(const std::filesystem::path& medium);

// Checks the medium as "medium verify" does, then writes the bundle under a temporary
// name beside OUT, forces it to the disk, signs it when asked and renames it into place.
// Returns the exit code.
int run_medium_bundle(const BundleRequest& request, std::ostream& out, std::ostream& err);

// Adds "bundle" to the "medium" command; the command stores its exit code.
void add_bundle_command(CLI::App& medium, int& exit_code);

}  // namespace tools
