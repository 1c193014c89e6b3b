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

// The width of the Windows programs a bundle carries. 32 bits by default: one download
// that runs on 32-bit and 64-bit Windows alike.
enum class Breite { x86, x64 };

inline constexpr std::string_view kLauncherName = "launcher.exe";
// Where each Windows build puts its programs, relative to the folder of a natively built
// tool (build/native/bin).
inline constexpr std::string_view kBuild32 = "../../windows32/bin";
inline constexpr std::string_view kBuild64 = "../../windows/bin";

struct BundleRequest {
  std::string medium;
  std::string out;
  Breite breite = Breite::x86;
  std::optional<std::string> launcher;
  std::optional<std::string> cert, key;  // both or neither: sign with osslsigncode
};

// The program `name` (setup.exe, launcher.exe) that a bundle of `medium` gets: the medium's
// own, else the one of the Windows build of that width beside this tool's build; nothing
// when neither is there.
std::optional<std::filesystem::path> program_for_bundle(const std::filesystem::path& medium,
                                                        std::string_view name, Breite breite);

// Checks the medium as "medium verify" does, then writes the bundle under a temporary
// name beside OUT, forces it to the disk, signs it when asked and renames it into place.
// Returns the exit code.
int run_medium_bundle(const BundleRequest& request, std::ostream& out, std::ostream& err);

// Adds "bundle" to the "medium" command; the command stores its exit code.
void add_bundle_command(CLI::App& medium, int& exit_code);

}  // namespace tools
