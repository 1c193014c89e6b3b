#include "medium/image_writer.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "formats/bundle.h"
#include "medium/iso_image.h"
#include "medium/open_medium.h"
#include "medium/utc_time.h"
#include "medium/paths.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// What xorriso is told after the files are mapped: owners and modes of a CD rather than of
// whoever built the medium, and every date the given one.
std::vector<std::string> pinned(const std::optional<std::int64_t>& dates) {
  std::vector<std::string> args = {"-chown_r", "0",     "/",     "--",    "-chgrp_r", "0",
                                   "/",        "--",    "-find", "/",     "-type",    "f",
                                   "-exec",    "chmod", "0644",  "--",    "-find",    "/",
                                   "-type",    "d",     "-exec", "chmod", "0755",     "--"};
  if (!dates) return args;
  const std::string seconds = "=" + std::to_string(*dates);
  // The volume's creation and modification dates, as GRUB's "uuid" writes them:
  // YYYYMMDDhhmmsscc in UTC.
  const UtcTime t = utc_time(*dates);
  char uuid[32];
  std::snprintf(uuid, sizeof uuid, "%04d%02u%02u%02u%02u%02u00", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  args.insert(args.end(), {"-volume_date", "uuid", uuid, "-volume_date", "all_file_dates", seconds,
                           "-iso_nowtime", seconds});
  return args;
}

// Files beside OUT, gone when the image is written or not.
struct Gone {
  std::vector<fs::path> paths;
  ~Gone() {
    for (const fs::path& path : paths) host::remove(path);
  }
};

fs::path beside(const fs::path& out, const std::string& ending) {
  return out.parent_path() / host::path_from_utf8(host::utf8_of(out.filename()) + ending);
}

// Signs each program of the medium that is not signed already into a file beside OUT, and
// maps that file over the program in the image.
bool sign_programs(const Signing& signing, const fs::path& medium, const fs::path& out,
                   Gone& signed_files, std::vector<std::string>& map, ImageWritten& written) {
  for (const std::string_view name : medium_programs()) {
    const fs::path program = host::entry_for(medium, name);
    if (!host::is_file(program)) continue;
    const std::string shown = host::utf8_of(program.filename());
    signed_files.paths.push_back(beside(out, ".~wx-" + shown));
    std::optional<fs::path> ship;
    const Signed done = signed_program(signing, program, signed_files.paths.back(), shown, ship);
    written.add(done);
    written.signatures.insert(written.signatures.end(), done.lines.begin(), done.lines.end());
    if (!ship) return false;
    if (*ship != program) map.insert(map.end(), {"-map", host::utf8_of(*ship), "/" + shown});
  }
  return true;
}

// The bytes of the files directly in the folder, as xorriso will find them.
std::uint64_t folder_bytes(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  host::list_folder(folder, entries);
  std::uint64_t bytes = 0;
  for (const fs::directory_entry& entry : entries) {
    const host::Status status = host::status_of(entry.path());
    if (status.kind == host::Kind::file) bytes += status.size;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> image_tools_problem(const std::optional<Signing>& signing) {
  if (!host::find_program(kXorriso)) return no_xorriso();
  return signing_problem(signing);
}

ImageWritten write_image(const ImageOptions& options) {
  ImageWritten written;
  const std::string shown = host::utf8_of(options.medium);
  if (const std::optional<std::string> p = image_tools_problem(options.signing)) {
    written.error(*p);
    return written;
  }
  if (written.take(file_to_write(options.out))) return written;
  // A bundle or an image is imaged as the medium it carries.
  OpenedMedium opened(options.medium, {.progress = options.progress});
  if (written.take(opened.problem())) return written;
  MediumReport checked = check_medium(opened.folder(), {.progress = options.progress});
  opened.show_in(checked);
  const std::vector<Problem> left_out = opened.warnings();
  written.problems.insert(written.problems.end(), left_out.begin(), left_out.end());
  written.add(checked);
  written.summary = checked.summary;
  if (!checked.ok()) {
    written.error(shown + ": the medium does not pass \"medium verify\"");
    return written;
  }
  // The image is written as the medium is; one that nobody can install from says so.
  if (!host::is_file(host::entry_for(opened.folder(), formats::kSetupProgramm))) {
    written.warning(shown + ": no setup.exe in the medium, so the CD cannot install");
  }
  // xorriso would add a session to an image that is there already: it always gets a new file.
  const fs::path temp = beside(options.out, ".~wx-iso");
  Gone gone{{temp}};
  if (host::HostResult e = host::remove(temp)) {
    written.error(message_as(*e, temp, options.out));
    return written;
  }
  std::vector<std::string> args = {
      "-outdev", "stdio:" + host::utf8_of(temp), "-volid", std::string(kIsoVolume), "-joliet", "on",
      "-map",    host::utf8_of(opened.folder()), "/"};
  if (options.signing &&
      !sign_programs(*options.signing, opened.folder(), options.out, gone, args, written)) {
    return written;
  }
  const std::vector<std::string> settled = pinned(options.dates);
  args.insert(args.end(), settled.begin(), settled.end());
  // The image grows as xorriso writes it, to about the bytes of the medium.
  ProgressCounter counter(options.progress, "imaging", folder_bytes(opened.folder()));
  std::uint64_t written_so_far = 0;
  const auto tick = [&] {
    const std::uint64_t size = host::status_of(temp).size;
    if (size <= written_so_far) return;
    counter.add(size - written_so_far);
    written_so_far = size;
  };
  const std::string failed =
      run_xorriso(args, options.progress ? std::function<void()>(tick) : nullptr);
  const std::string out = host::utf8_of(options.out);
  if (!failed.empty()) {
    written.error(out + ": not written: " + failed);
    return written;
  }
  if (!is_iso_image(temp)) {
    written.error(out + ": not written: xorriso left no image");
    return written;
  }
  if (host::HostResult e = host::force_to_disk(temp)) {
    written.error(message_as(*e, temp, options.out));
    return written;
  }
  // The new name on the disk too: a loss of power would bring back the old image.
  host::HostResult e = host::rename(temp, options.out);
  if (e) {
    written.error(message_as(*e, temp, options.out));
    return written;
  }
  if ((e = host::force_folder_to_disk(options.out.parent_path()))) {
    written.error(host::message(*e));
    return written;
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.bytes = host::status_of(options.out).size;
  return written;
}

}  // namespace medium
