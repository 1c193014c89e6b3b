#include "medium/open_medium.h"

#include "medium/bundle_reader.h"
#include "medium/iso_image.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// A new folder is tried under so many numbers before the operation gives up.
constexpr int kFolderTries = 1000;

// A new folder `prefix`N in the user's temporary folder, or the problem.
std::optional<fs::path> new_scratch(const std::string& prefix, const std::string& shown,
                                    std::optional<Problem>& problem) {
  fs::path temp;
  if (const host::HostResult e = host::temp_folder(temp)) {
    problem =
        Problem{.text = "no temporary folder to unpack " + shown + " into: " + host::message(*e)};
    return std::nullopt;
  }
  for (int number = 1; number <= kFolderTries; ++number) {
    const fs::path folder = temp / (prefix + std::to_string(number));
    bool made = false;
    if (const host::HostResult e = host::create_new_folder(folder, made)) {
      problem = Problem{.text = host::message(*e)};
      return std::nullopt;
    }
    if (made) return folder;
  }
  problem = Problem{.text = host::utf8_of(temp) + ": no new folder for unpacking " + shown};
  return std::nullopt;
}

}  // namespace

OpenedMedium::OpenedMedium(const fs::path& path, const OpenMediumOptions& options) : given_(path) {
  const std::string shown = host::utf8_of(path);
  if (names_a_bundle(path)) {
    kind_ = MediumKind::bundle;
  } else if (is_iso_image(path)) {
    kind_ = MediumKind::image;
  } else {
    folder_ = path;
    return;
  }
  std::optional<fs::path> into = options.into;
  if (into) {
    if (const host::HostResult e = host::create_folders(*into)) {
      problem_ = Problem{.text = host::message(*e)};
      return;
    }
  } else {
    into = new_scratch(kind_ == MediumKind::bundle ? "weiherix-bundle-" : "weiherix-medium-iso-",
                       shown, problem_);
    if (!into) return;
    scratch_ = *into;
  }
  if (kind_ == MediumKind::bundle) {
    if (const std::optional<std::string> e = unpack_bundle(path, shown, *into, options.progress)) {
      problem_ = Problem{.text = *e};
    }
  } else if (const std::string e = extract_image(path, *into); !e.empty()) {
    problem_ = Problem{.text = shown + ": cannot extract the image: " + e};
  }
  if (problem_) {
    close();
    return;
  }
  folder_ = *into;
}

OpenedMedium::~OpenedMedium() { close(); }

host::HostResult OpenedMedium::close() {
  if (scratch_.empty()) return std::nullopt;
  const host::HostResult error = host::remove_all(scratch_);
  scratch_.clear();
  return error;
}

std::string OpenedMedium::shown(std::string text) const {
  if (kind_ == MediumKind::folder || folder_.empty()) return text;
  const std::string scratch = host::utf8_of(folder_);
  const std::string given = host::utf8_of(given_);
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
