/*
 * Turns a folder, bundle or CD image into a folder that can be read. The constructor settles the
 * kind, picks a target (the caller's folder or a scratch folder), unpacks into it and sets either
 * problem_ or folder_. Messages made while reading name the scratch folder, so callers pass them
 * through shown() or show_in() to get back the path that was given.
 */
#include "medium/open_medium.h"

#include "medium/bundle_reader.h"
#include "medium/iso_image.h"
#include "medium/paths.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The scratch folders in the temporary folder, one of each kind for a run.
constexpr std::string_view kBundlePrefix = "weiherix-bundle-";
constexpr std::string_view kImagePrefix = "weiherix-medium-iso-";

}  // namespace

OpenedMedium::OpenedMedium(const fs::path& path, const OpenMediumOptions& options) : given_(path) {
  const std::string shown = host::utf8_of(path);
  if (names_a_bundle(path)) {
    kind_ = MediumKind::bundle;
  } else if (is_iso_image(path)) {
    kind_ = MediumKind::image;
  } else {
    // A folder, or the path of one that is not there, or a file of no kind a medium comes in.
    problem_ = folder_to_read(path);
    // A folder is read where it is: no scratch folder is made, and kind_ keeps its default.
    if (!problem_) folder_ = path;
    return;
  }
  std::optional<fs::path> into = options.into;
  if (into) {
    // The caller's folder is used directly, so scratch_ is not made and the closing leaves that
    // folder to the caller.
    if (const host::HostResult e = host::create_folders(*into)) {
      problem_ = Problem{.text = host::message(*e)};
      return;
    }
  } else {
    fs::path temp;
    if (const host::HostResult e = host::temp_folder(temp)) {
      problem_ =
          Problem{.text = "no temporary folder to unpack " + shown + " into: " + host::message(*e)};
      return;
    }
    const std::string_view prefix = kind_ == MediumKind::bundle ? kBundlePrefix : kImagePrefix;
    if (const host::HostResult e = scratch_.make(temp, prefix)) {
      problem_ = Problem{.text = shown + ": cannot unpack: " + host::message(*e)};
      return;
    }
    into = scratch_.path();
  }
  if (kind_ == MediumKind::bundle) {
    if (const std::optional<std::string> e = unpack_bundle(path, shown, *into, options.progress)) {
      problem_ = Problem{.text = *e};
    }
  } else if (const std::string e = extract_image(path, *into, left_out_); !e.empty()) {
    problem_ = Problem{.text = shown + ": cannot extract the image: " + e};
  }
  // folder_ is still empty here, as it must be when there is a problem. What was unpacked into the
  // scratch folder goes now, not first at destruction.
  if (problem_) {
    close();
    return;
  }
  folder_ = *into;
}

OpenedMedium::~OpenedMedium() { close(); }

// folder_ keeps its value, so shown() still translates messages after the closing.
host::HostResult OpenedMedium::close() { return scratch_.remove(); }

std::vector<Problem> OpenedMedium::warnings() const {
  std::vector<Problem> warnings;
  for (const fs::path& entry : left_out_) {
    warnings.push_back({Problem::Severity::warning,
                        shown(host::utf8_of(entry)) +
                            ": a link, device or pipe in the image, no file of the medium"});
  }
  return warnings;
}

std::string OpenedMedium::shown(std::string text) const {
  // An empty folder_ would be found at every position of the text, so it has to be ruled out
  // before the search.
  if (kind_ == MediumKind::folder || folder_.empty()) return text;
  const std::string scratch = host::utf8_of(folder_);
  const std::string given = host::utf8_of(given_);
  // With scratch folder /tmp/x and the given path cd.iso, "/tmp/x/a: bad" becomes "cd.iso/a: bad".
  // The search goes on behind the inserted name, so a given path that itself contains the scratch
  // path is not replaced again.
  for (std::size_t at = 0; (at = text.find(scratch, at)) != std::string::npos; at += given.size()) {
    text.replace(at, scratch.size(), given);
  }
  return text;
}

void OpenedMedium::show_in(Outcome& outcome) const {
  for (Problem& p : outcome.problems) p.text = shown(std::move(p.text));
  for (std::string& line : outcome.done) line = shown(std::move(line));
}

}  // namespace medium
