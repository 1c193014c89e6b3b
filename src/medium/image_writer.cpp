#include "medium/image_writer.h"

#include "medium/iso_image.h"
#include "medium/open_medium.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

ImageWritten write_image(const ImageOptions& options) {
  ImageWritten written;
  const std::string shown = host::utf8_of(options.medium);
  const std::string out = host::utf8_of(options.out);
  if (!host::find_program(kXorriso)) {
    written.error(std::string(kNoXorriso));
    return written;
  }
  // A bundle or an image is imaged as the medium it carries.
  OpenedMedium opened(options.medium);
  if (opened.problem()) {
    written.problems.push_back(*opened.problem());
    return written;
  }
  if (!host::is_folder(opened.folder())) {
    written.error(shown + ": no medium folder");
    return written;
  }
  MediumReport checked = check_medium(opened.folder());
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
  const std::string failed =
      run_xorriso({"-outdev", "stdio:" + host::utf8_of(temp), "-volid", std::string(kIsoVolume),
                   "-joliet", "on", "-map", host::utf8_of(opened.folder()), "/"});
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
  // The new name on the disk too: a loss of power would bring back the old image.
  host::HostResult e = host::rename(temp, options.out);
  if (!e) e = host::force_folder_to_disk(options.out.parent_path());
  if (e) {
    written.error(host::message(*e));
    return written;
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.bytes = host::status_of(options.out).size;
  return written;
}

}  // namespace medium
