#include "medium/iso_image.h"

#include <cstdint>

#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {
// How long a wait for xorriso lasts before the caller hears from it again, in milliseconds.
constexpr std::uint32_t kTick = 100;
}  // namespace

bool is_iso_image(const fs::path& path) {
  // Sector 16 of 2048 bytes holds the first volume descriptor: a type byte, then "CD001".
  constexpr std::size_t kKennung = 16 * 2048 + 1;
  const std::string start = host::read_file_start(path, kKennung + 5);
  return start.size() == kKennung + 5 && start.substr(kKennung) == "CD001";
}

std::string run_xorriso(const std::vector<std::string>& args, const std::function<void()>& tick) {
  const std::optional<fs::path> xorriso = host::find_program(kXorriso);
  if (!xorriso) return std::string(kNoXorriso);
  // No startup files of the user, only real problems reported, and file names taken and
  // given in UTF-8 whatever the locale says.
  std::vector<std::string> all = {"-no_rc", "-report_about", "SORRY", "-local_charset", "UTF-8"};
  all.insert(all.end(), args.begin(), args.end());
  host::ChildProgram child;
  if (host::HostResult e = child.start(*xorriso, all, {})) return host::message(*e);
  int code = 0;
  for (bool ended = false; !ended;) {
    if (host::HostResult e = child.wait(tick ? kTick : host::ChildProgram::kForever, ended, code)) {
      return host::message(*e);
    }
    if (!ended && tick) tick();
  }
  if (code != 0) return "xorriso failed with exit code " + std::to_string(code);
  return {};
}

std::string extract_image(const fs::path& image, const fs::path& into) {
  return run_xorriso(
      {"-osirrox", "on", "-indev", host::utf8_of(image), "-extract", "/", host::utf8_of(into)});
}

}  // namespace medium
