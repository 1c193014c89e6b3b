#include "medium/iso_image.h"

#include <cstdint>

#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// How often the caller looks in while xorriso runs.
constexpr std::uint32_t kLookEveryMs = 100;

}  // namespace

bool is_iso_image(const fs::path& path) {
  // Sector 16 of 2048 bytes holds the first volume descriptor: a type byte, then "CD001".
  constexpr std::size_t kKennung = 16 * 2048 + 1;
  const std::string start = host::read_file_start(path, kKennung + 5);
  return start.size() == kKennung + 5 && start.substr(kKennung) == "CD001";
}

std::string no_xorriso() { return host::not_installed(kXorriso, "xorriso"); }

std::string run_xorriso(const std::vector<std::string>& args,
                        const std::function<void()>& meanwhile) {
  const std::optional<fs::path> xorriso = host::find_program(kXorriso);
  if (!xorriso) return no_xorriso();
  // No startup files of the user, only real problems reported, and file names taken and
  // given in UTF-8 whatever the locale says.
  std::vector<std::string> all = {"-no_rc", "-report_about", "SORRY", "-local_charset", "UTF-8"};
  all.insert(all.end(), args.begin(), args.end());
  host::ChildProgram child;
  if (host::HostResult e = child.start(*xorriso, all, {}, host::ChildProgram::Output::kept)) {
    return host::message(*e);
  }
  bool ended = false;
  int code = 0;
  while (!ended) {
    if (host::HostResult e = child.wait(kLookEveryMs, ended, code)) return host::message(*e);
    if (!ended && meanwhile) meanwhile();
  }
  if (code != 0) return host::program_failure(kXorriso, code, child.output());
  return {};
}

namespace {

// Removes what is neither a file nor a folder below `folder`, naming each in `removed`.
std::string remove_no_files(const fs::path& folder, std::vector<fs::path>& removed) {
  std::vector<fs::directory_entry> entries;
  if (const host::HostResult e = host::list_folder(folder, entries)) return host::message(*e);
  for (const fs::directory_entry& entry : entries) {
    const host::Kind kind = host::status_of(entry.path(), host::Links::own).kind;
    if (kind == host::Kind::folder) {
      if (std::string e = remove_no_files(entry.path(), removed); !e.empty()) return e;
    } else if (kind != host::Kind::file) {
      if (const host::HostResult e = host::remove(entry.path())) return host::message(*e);
      removed.push_back(entry.path());
    }
  }
  return {};
}

}  // namespace

std::string extract_image(const fs::path& image, const fs::path& into,
                          std::vector<fs::path>& no_files) {
  const std::string failed = run_xorriso(
      {"-osirrox", "on", "-indev", host::utf8_of(image), "-extract", "/", host::utf8_of(into)});
  if (!failed.empty()) return failed;
  return remove_no_files(into, no_files);
}

}  // namespace medium
