#include "medium/image_writer.h"

#include "medium/iso_image.h"
#include "medium/open_medium.h"
#include "medium/paths.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The bytes of the files of the medium folder: about those of its image.
std::uint64_t medium_bytes(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::uint64_t bytes = 0;
  if (host::list_folder(folder, entries)) return bytes;
  for (const fs::directory_entry& entry : entries) bytes += host::status_of(entry.path()).size;
  return bytes;
}

}  // namespace

ImageWritten write_image(const ImageOptions& options) {
  ImageWritten written;
  const std::string shown = host::utf8_of(options.medium);
  if (!host::find_program(kXorriso)) {
    written.error(no_xorriso());
    return written;
  }
  if (written.take(file_to_write(options.out))) return written;
  // A bundle or an image is imaged as the medium it carries.
  OpenedMedium opened(options.medium);
  if (written.take(opened.problem())) return written;
  MediumReport checked = check_medium(opened.folder(), options.progress);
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
    written.error(message_as(*e, temp, options.out));
    return written;
  }
  // The image grows as xorriso writes it, to about the bytes of the medium.
  const std::uint64_t total = medium_bytes(opened.folder());
  report(options.progress, {"writing the image", 0, total});
  const std::string failed = run_xorriso(
      {"-outdev", "stdio:" + host::utf8_of(temp), "-volid", std::string(kIsoVolume), "-joliet",
       "on", "-map", host::utf8_of(opened.folder()), "/"},
      [&] {
        report(options.progress, {"writing the image", host::status_of(temp).size, total});
      });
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
  if (host::HostResult e = host::rename(temp, options.out)) {
    written.error(message_as(*e, temp, options.out));
    return written;
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.bytes = host::status_of(options.out).size;
  return written;
}

}  // namespace medium
