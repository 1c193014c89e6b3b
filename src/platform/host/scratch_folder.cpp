#include "platform/host/scratch_folder.h"

#include <string>
#include <vector>

namespace platform::host {

namespace fs = std::filesystem;
namespace host = platform::host;

namespace {

// A new folder is tried under so many numbers before the run gives up.
constexpr int kFolderTries = 1000;
constexpr std::string_view kLockEnding = ".lock";

std::string numbered(std::string_view prefix, int number) {
  return std::string(prefix) + std::to_string(number);
}

// The folder's number when `name` is the name of a lock exactly as a run makes it
// ("weiherix-bundle-12.lock"), else 0.
int lock_number(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kLockEnding)) return 0;
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - kLockEnding.size());
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9' || number > kFolderTries) return 0;
    number = number * 10 + (c - '0');
  }
  if (number > kFolderTries || numbered(prefix, number) + std::string(kLockEnding) != name) {
    return 0;
  }
  return number;
}

// Removes from `in` each folder `prefix`N whose lock nobody holds, and then the lock. A
// folder that cannot be removed whole keeps its lock, for a later run to try again; a
// link of that name is removed, never followed.
void remove_left_behind(const fs::path& in, std::string_view prefix) {
  std::vector<fs::directory_entry> entries;
  if (list_folder(in, entries)) return;
  for (const fs::directory_entry& entry : entries) {
    const int number = lock_number(utf8_of(entry.path().filename()), prefix);
    if (number == 0) continue;
    temp_run::LockFile lock;
    if (!lock.take_over(utf8_of(entry.path()))) continue;
    if (!host::remove_all(in / path_from_utf8(numbered(prefix, number)))) lock.remove();
  }
}

}  // namespace

ScratchFolder::~ScratchFolder() { remove(); }

// The lock comes after the folder, as the launcher makes its own: a run stopped between
// the two leaves an empty folder, which stays, and never a lock beside a folder that is
// not its own, which a later run would remove.
HostResult ScratchFolder::make(const fs::path& in, std::string_view prefix) {
  remove_left_behind(in, prefix);
  const StopsHeld held;
  for (int number = 1; number <= kFolderTries; ++number) {
    const fs::path folder = in / path_from_utf8(numbered(prefix, number));
    const fs::path lock = in / path_from_utf8(numbered(prefix, number) + std::string(kLockEnding));
    bool made = false;
    if (!temp_run::create_new_folder(utf8_of(folder), made)) {
      return HostError{folder, "cannot make the folder"};
    }
    if (!made) continue;
    if (!lock_.create(utf8_of(lock))) {
      host::remove_all(folder);  // another run's lock of that name
      continue;
    }
    // A run that took over a lock of that name left behind may have removed the new folder
    // before this one held the lock: then it is made again.
    if (!temp_run::create_new_folder(utf8_of(folder), made)) {
      lock_.remove();
      return HostError{folder, "cannot make the folder"};
    }
    path_ = folder;
    scratch_backend::guard(folder, lock);
    return std::nullopt;
  }
  return HostError{in, "no new folder " + std::string(prefix) + "N"};
}

HostResult ScratchFolder::remove() {
  if (path_.empty()) return std::nullopt;
  const StopsHeld held;
  scratch_backend::unguard(path_);
  const HostResult error = host::remove_all(path_);
  if (!error) lock_.remove();
  path_.clear();
  return error;
}

}  // namespace platform::host
