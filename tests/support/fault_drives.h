// The posix drives with faults for tests: a file-system table that wraps the posix
// backend's own, makes chosen operations fail, ends the process or stops the run at
// them, records the operations and keeps note of the files held open. Operations are
// counted where the file layer admits them: a record read, write, seek, flush or close
// counts once however the buffer reaches the disk, and a path counts as resolved
// ("D:\A\B").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/native.h"
#include "platform/held_files.h"

namespace fault_drives {

using platform::native::FileOp;

// Resets the posix drives (platform::posix::reset) and installs this table with no
// faults, no kill point, no stop and no recording.
void reset();

// A fault with code 5 or 32 on a create, rename or remove, which the file layer tries again
// on those codes, is a file that another program holds: once it has struck, every such
// operation on a matching path fails with it too until the virtual clock has moved on by
// `held_ms`, so that the tries of the file layer meet it as well. By default the hold
// outlasts them, so that the operation fails as a whole, as beside a file that stays held;
// a shorter one is a scanner's look at a fresh file, which they outlast.
inline constexpr std::uint32_t kHeldThroughRetries = platform::kHeldFileRetryMs + 1000;

// The nth operation of kind `op` (counted from 1) on a path that contains `path_part`
// (case-insensitive; empty matches every path) fails with `code` instead of running, and
// with 5 or 32 on a create, rename or remove the same operations for `held_ms` after it.
// A rename matches on either of its two names.
void inject_fault(FileOp op, std::string_view path_part, int nth, int code,
                  std::uint32_t held_ms = kHeldThroughRetries);
// From now on the drive takes no write, as a CD or a write-protected disk: opening a file
// for writing, creating, removing, renaming and making a folder there fail with 5.
void read_only_drive(char letter);
// Takes back every fault and kill point.
void clear_faults();

// The exit code of a process ended at a kill point.
inline constexpr int kKilledExit = 86;
// The nth operation of kind `op` on a matching path ends the process before it runs, as a
// kill or a loss of power would: nothing is closed, flushed or cleaned up. Tests run the
// program in a child process to see what such an end leaves on the drives.
void kill_at(FileOp op, std::string_view path_part, int nth);

// Thrown where the run stops, in place of the file operation it stops at.
struct Stopped {};
// The run stops at the nth file operation from now on (counted from 1, of any kind and on
// any path), as if the process were killed or the power lost there: that operation does
// not happen, Stopped is thrown instead, and every later operation runs normally again.
// Whatever was written before has reached the disk, as the backend writes through.
// 0 takes a planned stop back.
void stop_at_operation(int nth);

// One file operation as the table met it: its kind, the full path it resolved (a rename
// names both, "D:\OLD > D:\NEW"), and its place in the recording, counted from 1 as
// stop_at_operation counts.
struct Operation {
  FileOp op;
  std::string path;
  int ordinal = 0;
};
// Starts a new, empty recording of every file operation (true) or ends the recording
// (false). A test replays a run and makes each recorded operation fail in turn.
void record_operations(bool on);
const std::vector<Operation>& recorded_operations();

// The host paths of the files this process holds open through the file layer.
std::vector<std::string> open_host_files();

}  // namespace fault_drives
