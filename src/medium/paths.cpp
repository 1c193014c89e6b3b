/*
 * Looks at paths before an operation starts and words what is wrong with them. Each check returns
 * nothing when the path will do, else a problem that begins with the path as given, so that checks
 * can be strung together with first_of(). They only look and create nothing, so the operation
 * itself can still fail later.
 */
#include "medium/paths.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

Problem problem(const fs::path& path, const std::string& cause) {
  return Problem{.text = host::utf8_of(path) + ": " + cause};
}

}  // namespace

std::optional<Problem> folder_to_read(const fs::path& dir) {
  if (host::is_folder(dir)) return std::nullopt;
  return problem(dir, host::unreadable_folder(dir));
}

std::optional<Problem> file_to_read(const fs::path& file) {
  const host::Kind kind = host::status_of(file).kind;
  if (kind == host::Kind::file) return std::nullopt;
  if (kind == host::Kind::missing) return problem(file, "no such file");
  if (kind == host::Kind::folder) return problem(file, "a folder, not a file");
  return problem(file, "not a plain file");
}

std::optional<Problem> folder_to_write(const fs::path& dir) {
  // The nearest of the folder and those above it that is there must be a folder.
  for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
    const host::Kind kind = host::status_of(at).kind;
    if (kind == host::Kind::folder) return std::nullopt;
    if (kind != host::Kind::missing) {
      return problem(dir, at == dir ? "not a folder" : host::utf8_of(at) + " is not a folder");
    }
    // A root is its own parent; without this the loop would not end on a missing root.
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<Problem> file_to_write(const fs::path& file) {
  const host::Kind kind = host::status_of(file).kind;
  // An existing plain file passes, as it is to be replaced.
  if (kind == host::Kind::folder) return problem(file, "a folder, not a file");
  const fs::path folder = file.parent_path();
  if (folder.empty()) return std::nullopt;  // the current folder
  const host::Kind folder_kind = host::status_of(folder).kind;
  if (folder_kind == host::Kind::missing) {
    return problem(file, "no such folder " + host::utf8_of(folder));
  }
  if (folder_kind != host::Kind::folder) {
    return problem(file, host::utf8_of(folder) + " is not a folder");
  }
  return std::nullopt;
}

// All the checks have run before this is called, so none may rely on an earlier one having passed.
std::optional<Problem> first_of(std::initializer_list<std::optional<Problem>> checks) {
  for (const std::optional<Problem>& p : checks) {
    if (p) return p;
  }
  return std::nullopt;
}

std::string message_as(const host::HostError& error, const fs::path& temp, const fs::path& out) {
  // Errors about other files, an input say, keep their own path.
  if (error.path != temp) return host::message(error);
  return host::utf8_of(out) + ": " + error.cause;
}

}  // namespace medium
