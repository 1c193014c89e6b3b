#include "medium/image_writer.h"

#include <functional>
#include <vector>

#include "medium/iso_image.h"
#include "medium/open_medium.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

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

ImageWritten write_image(const ImageOptions& options) {
  ImageWritten written;
  const std::string shown = host::utf8_of(options.medium);
  const std::string out = host::utf8_of(options.out);
  if (!host::find_program(kXorriso)) {
    written.error(std::string(kNoXorriso));
    return written;
  }
  // A bundle or an image is imaged as the medium it carries.
  OpenedMedium opened(options.medium, {.progress = options.progress});
  if (opened.problem()) {
    written.problems.push_back(*opened.problem());
    return written;
  }
  if (!host::is_folder(opened.folder())) {
    written.error(shown + ": no medium folder");
    return written;
  }
  MediumReport checked = check_medium(opened.folder(), {.progress = options.progress});
  opened.show_in(checked);
  written.add(checked);
  written.summary = checked.summary;
  if (!checked.ok()) {
    written.error(shown + ": the medium does not pass \"medium verify\"");
    return written;
  }
  // xorriso would add a session to an image that is there already: it always gets a new file.
  const fs::path temp = options.out.parent_path() /
                        host::path_from_utf8(host::utf8_of(options.out.filename()) + ".~wx-iso");
  struct Gone {
    fs::path path;
    ~Gone() { host::remove(path); }
  } gone{temp};
  if (host::HostResult e = host::remove(temp)) {
    written.error(host::message(*e));
    return written;
  }
  ProgressMeter meter(options.progress, "imaging", folder_bytes(opened.folder()));
  std::uint64_t written_so_far = 0;
  const auto tick = [&] {
    const std::uint64_t size = host::status_of(temp).size;
    if (size <= written_so_far) return;
    meter.add(size - written_so_far);
    written_so_far = size;
  };
  const std::string failed =
      run_xorriso({"-outdev", "stdio:" + host::utf8_of(temp), "-volid", std::string(kIsoVolume),
                   "-joliet", "on", "-map", host::utf8_of(opened.folder()), "/"},
                  options.progress ? std::function<void()>(tick) : nullptr);
  if (!failed.empty()) {
    written.error(out + ": not written: " + failed);
    return written;
  }
  if (!is_iso_image(temp)) {
    written.error(out + ": not written: xorriso left no image");
    return written;
  }
  if (host::HostResult e = host::force_to_disk(temp)) {
    written.error(host::message(*e));
    return written;
  }
  if (host::HostResult e = host::rename(temp, options.out)) {
    written.error(host::message(*e));
    return written;
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.bytes = host::status_of(options.out).size;
  return written;
}

}  // namespace medium
