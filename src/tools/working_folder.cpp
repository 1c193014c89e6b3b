/*
 * Carries out a change of many files by renames that can be taken back. The owner calls prepare
 * first, writes the new files to the paths neu gives, then uses move_aside and put_in_place; each
 * successful move is recorded. Those methods only report a failure, so the owner must call undo,
 * which walks the records backwards. clean_up, called by the owner or the destructor, then removes
 * the working folder unless undo had to keep it.
 */
#include "tools/working_folder.h"

#include <system_error>

#include "tools/tool_files.h"

namespace tools {

namespace fs = std::filesystem;

WorkingFolder::WorkingFolder(fs::path dir, std::string prefix)
    : dir_(std::move(dir)), prefix_(std::move(prefix)) {}

WorkingFolder::~WorkingFolder() {
  if (!cleaned_) clean_up();
}

std::string WorkingFolder::clean_up() {
  // Set first, so that the destructor does not repeat the work, even after a failed removal.
  cleaned_ = true;
  if (work_.empty() || keep_) return {};
  std::error_code error;
  fs::remove_all(work_, error);
  if (error) return utf8_of(work_) + ": cannot remove the working folder (" + error.message() + ")";
  // Only an empty folder goes: one that received the new files stays.
  if (made_dir_ && placed_.empty()) fs::remove(dir_, error);
  if (error) return utf8_of(dir_) + ": cannot remove the folder made for the change";
  return {};
}

bool WorkingFolder::prepare(std::vector<std::string>& warnings) {
  std::error_code error;
  // Noted before the folder is made, since clean_up may remove dir_ only if it was not there
  // before.
  made_dir_ = !fs::exists(dir_, error);
  if (!error) fs::create_directories(dir_, error);
  if (error) {
    made_dir_ = false;
    error_ = utf8_of(dir_) + ": cannot create folder (" + error.message() + ")";
    return false;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(dir_, error)) {
    if (utf8_of(e.path().filename()).starts_with(prefix_)) {
      warnings.push_back(utf8_of(e.path()) + ": left by an interrupted run");
    }
  }
  // A folder that cannot be listed costs only the warnings; its error must not stop the loop
  // below.
  error.clear();
  // create_directory returns false without an error for a folder that exists, so the loop tries
  // the next number; a real error ends it.
  for (int n = 0; n < 1000 && work_.empty() && !error; ++n) {
    const fs::path candidate = dir_ / (prefix_ + std::to_string(n));
    if (fs::create_directory(candidate, error)) work_ = candidate;
  }
  if (work_.empty() || !fs::create_directory(work_ / "neu", error) ||
      !fs::create_directory(work_ / "alt", error)) {
    error_ = utf8_of(dir_) + ": cannot make a working folder" +
             (error ? " (" + error.message() + ")" : std::string());
    return false;
  }
  return true;
}

fs::path WorkingFolder::neu(const fs::path& key) const { return work_ / "neu" / key; }

bool WorkingFolder::move_aside(const fs::path& path, const fs::path& key) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder is moved aside like a file.
  if (fs::is_directory(fs::symlink_status(path, error))) {
    error_ = utf8_of(path) + ": a folder is in the way";
    return false;
  }
  if (const std::error_code e = rename_entry(path, work_ / "alt" / key)) {
    error_ = utf8_of(path) + ": cannot move aside (" + e.message() + ")";
    return false;
  }
  aside_.push_back({key, path});
  return true;
}

bool WorkingFolder::put_in_place(const fs::path& key, const fs::path& path) {
  if (!make_folders(path.parent_path())) {
    error_ = utf8_of(path.parent_path()) + ": cannot create folder";
    return false;
  }
  if (const std::error_code e = rename_entry(neu(key), path)) {
    error_ = utf8_of(path) + ": cannot put in place (" + e.message() + ")";
    return false;
  }
  placed_.push_back({key, path});
  return true;
}

// Works from the outside in: with only a present, a/b/c records a/b and then a/b/c. The recursion
// ends at an empty path or at a root, which is its own parent.
bool WorkingFolder::make_folders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (folder.empty() || folder == folder.parent_path()) return false;
  if (!make_folders(folder.parent_path()) || !fs::create_directory(folder, error)) return false;
  folders_.push_back(folder);
  return true;
}

// The new files go back first, because they occupy the paths the old ones return to. The problem
// is taken by value, so a caller can pass error() itself.
bool WorkingFolder::undo(std::string problem) {
  error_ = std::move(problem);
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    if (rename_entry(it->path, neu(it->key))) keep_ = true;
  }
  for (auto it = aside_.rbegin(); it != aside_.rend(); ++it) {
    if (rename_entry(work_ / "alt" / it->key, it->path)) keep_ = true;
  }
  std::error_code ignored;
  // remove takes only empty folders, so the inner ones go first and a folder holding anything else
  // stays.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) fs::remove(*it, ignored);
  if (keep_) error_ += "; the old files are kept in " + utf8_of(work_ / "alt");
  // With placed_ empty, clean_up may also remove a dir_ that prepare made.
  placed_.clear();
  aside_.clear();
  folders_.clear();
  return false;
}

}  // namespace tools
