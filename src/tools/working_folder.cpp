/*
 * Carries out a set of file moves that can be taken back. After prepare the caller writes new
 * files at neu(key), then calls move_aside and put_in_place; each success is recorded, and undo
 * replays the records backwards. An empty HostResult means success; after a failed step it is up
 * to the caller to call undo. clean_up comes last and relies on what undo left in keep_ and
 * placed_.
 */
#include "tools/working_folder.h"

#include <system_error>

namespace tools {

namespace host = platform::host;
namespace fs = std::filesystem;
using host::HostError;
using host::HostResult;

WorkingFolder::WorkingFolder(fs::path dir, std::string prefix)
    : dir_(std::move(dir)), prefix_(std::move(prefix)) {}

WorkingFolder::~WorkingFolder() {
  if (!cleaned_) clean_up();
}

HostResult WorkingFolder::clean_up() {
  // Set before the work, so the destructor does not retry a removal that failed.
  cleaned_ = true;
  // With keep_ set, "alt" may hold the only copy of a user's old file.
  if (work_.empty() || keep_) return std::nullopt;
  if (const HostResult error = host::remove_all(work_)) {
    return HostError{work_, "cannot remove the working folder (" + error->cause + ")"};
  }
  // Only an empty folder goes: one that received the new files stays.
  if (made_dir_ && placed_.empty() && host::remove(dir_)) {
    return HostError{dir_, "cannot remove the folder made for the change"};
  }
  return std::nullopt;
}

HostResult WorkingFolder::prepare(std::vector<std::string>& warnings) {
  std::error_code error;
  // Asked before create_folders, after which a new folder looks like an old one; clean_up removes
  // only a folder made here.
  made_dir_ = !fs::exists(dir_, error);
  HostResult made = error ? host::host_error(dir_, error) : host::create_folders(dir_);
  if (made) {
    made_dir_ = false;
    return HostError{dir_, "cannot create folder (" + made->cause + ")"};
  }
  std::vector<fs::directory_entry> entries;
  host::list_folder(dir_, entries);  // a folder that cannot be listed fails just below
  for (const fs::directory_entry& e : entries) {
    if (host::utf8_of(e.path().filename()).starts_with(prefix_)) {
      warnings.push_back(host::utf8_of(e.path()) + ": left by an interrupted run");
    }
  }
  // An existing folder makes create_directory return false without an error, so the next number is
  // tried; a real error ends the loop.
  for (int n = 0; n < 1000 && work_.empty() && !error; ++n) {
    const fs::path candidate = dir_ / (prefix_ + std::to_string(n));
    if (fs::create_directory(candidate, error)) work_ = candidate;
  }
  if (work_.empty() || !fs::create_directory(work_ / "neu", error) ||
      !fs::create_directory(work_ / "alt", error)) {
    return HostError{dir_, "cannot make a working folder" +
                               (error ? " (" + error.message() + ")" : std::string())};
  }
  return std::nullopt;
}

fs::path WorkingFolder::neu(const fs::path& key) const { return work_ / "neu" / key; }

HostResult WorkingFolder::move_aside(const fs::path& path, const fs::path& key) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder is moved aside like a file.
  if (fs::is_directory(fs::symlink_status(path, error))) {
    return HostError{path, "a folder is in the way"};
  }
  if (const HostResult moved = host::rename(path, work_ / "alt" / key)) {
    return HostError{path, "cannot move aside (" + moved->cause + ")"};
  }
  aside_.push_back({key, path});
  return std::nullopt;
}

HostResult WorkingFolder::put_in_place(const fs::path& key, const fs::path& path) {
  if (!make_folders(path.parent_path()))
    return HostError{path.parent_path(), "cannot create folder"};
  if (const HostResult moved = host::rename(neu(key), path)) {
    return HostError{path, "cannot put in place (" + moved->cause + ")"};
  }
  placed_.push_back({key, path});
  return std::nullopt;
}

// Works from the outermost missing folder inwards: for a/b below an existing folder, a is made and
// recorded before b. If b then fails, undo still knows of a.
bool WorkingFolder::make_folders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  // Ends the recursion at an empty path or at a root, which is its own parent.
  if (folder.empty() || folder == folder.parent_path()) return false;
  if (!make_folders(folder.parent_path()) || !fs::create_directory(folder, error)) return false;
  folders_.push_back(folder);
  return true;
}

HostError WorkingFolder::undo(HostError problem) {
  // The new files go first, since they occupy the names the old ones return to.
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    if (host::rename(it->path, neu(it->key))) keep_ = true;
  }
  for (auto it = aside_.rbegin(); it != aside_.rend(); ++it) {
    if (host::rename(work_ / "alt" / it->key, it->path)) keep_ = true;
  }
  // Innermost first, as a folder must be empty to go; a failure here is ignored.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) host::remove(*it);
  if (keep_) problem.cause += "; the old files are kept in " + host::utf8_of(work_ / "alt");
  // With placed_ empty, clean_up may also remove a dir_ that prepare made.
  placed_.clear();
  aside_.clear();
  folders_.clear();
  return problem;
}

}  // namespace tools
