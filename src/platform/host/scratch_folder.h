// A folder of a run of the tool in the temporary folder, for what it unpacks or extracts
// only to read it (a bundle, a CD image, the drives of a dry run): it goes with the run
// however the run ends.
//   - The run removes it when it is done with it, after a fault too.
//   - A stop (SIGINT, SIGTERM, SIGHUP on posix systems, where not ignored) first ends the
//     programs the run started (end_at_stop), then removes every such folder, then ends
//     the run by the same signal, as if it had not been caught.
//   - A run that cannot clean up (killed by SIGKILL, crashed, the machine off; on Windows a
//     console's Ctrl+C, which ends the program at once) leaves its folder `prefix`N with
//     its lock `prefix`N.lock beside it, which the run held open for as long as it, or a
//     program it started, ran. The next run that makes a folder of the same prefix removes
//     each such folder whose lock nobody holds, then the lock. A folder without a lock, a
//     lock held and every other name stay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/host/host_files.h"
#include "platform/temp_run/temp_run.h"

namespace platform::host {

class ScratchFolder {
 public:
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Removes the folder, as remove() does.
  ~ScratchFolder();

  // Makes the folder `prefix`N in `in` (the temporary folder), the first N from 1 that is
  // free, which only the user may open, with its lock; first removes what runs that no
  // longer run left there under that prefix.
  HostResult make(const std::filesystem::path& in, std::string_view prefix);
  // The folder; empty before make and after remove.
  const std::filesystem::path& path() const { return path_; }
  // Removes the folder and then its lock; what could not be removed, for a warning (its
  // lock then stays, no longer held, for a later run to try again).
  HostResult remove();

 private:
  std::filesystem::path path_;
  temp_run::LockFile lock_;
};

// A program started by this one (its id as ChildProgram keeps it), or a copy of this one,
// that may write into a scratch folder: a stop ends it before the folders go. The stops
// must be held back (stops_held) while it is started and named here.
void end_at_stop(std::intptr_t id);
// The program has ended, or is let go of: a stop leaves it alone.
void forget_at_stop(std::intptr_t id);

// While one lives, a stop waits, and comes when the last one ends: a folder and its lock,
// or a program and its entry for end_at_stop, are never half made or half gone when it
// comes.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

// The backend's part of ScratchFolder: the folder and its lock are removed at a stop, or
// no longer. The first folder guarded sets the stops up.
namespace scratch_backend {
void guard(const std::filesystem::path& folder, const std::filesystem::path& lock);
void unguard(const std::filesystem::path& folder);
}  // namespace scratch_backend

}  // namespace platform::host
