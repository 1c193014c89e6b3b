// Control of the posix stand-in for Windows drives, used by tests and by the tools on
// Linux: which host folder each drive letter shows, how much space a drive reports, and
// faults injected into chosen operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"

namespace platform::posix {

using native::FileOp;

// Makes `letter` show the host folder (a UTF-8 host path). The drive's current folder
// is its root.
void map_drive(char letter, std::string host_folder);
void unmap_drive(char letter);
// No drives, no quotas, no faults, no open-file bookkeeping; the current drive is C.
// From the first reset on, a flush no longer waits for the disk: the files are a test's,
// and stop_at_operation stands for a loss of power.
void reset();

// From now on the drive reports `bytes` free and refuses writes that would grow its
// files beyond that; a negative count makes the drive's free space unknown.
void set_free_bytes(char letter, std::int64_t bytes);
void clear_free_bytes(char letter);

// The nth operation of kind `op` (counted from 1) on a path that contains `path_part`
// (case-insensitive; empty matches every path) fails with `code` instead of running. A
// rename matches on either of its two names.
void inject_fault(FileOp op, std::string_view path_part, int nth, int code);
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

// One file operation as the backend met it: its kind, the full path it resolved (a rename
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

// The host path that a program path resolves to; empty when it cannot be resolved.
std::string host_path(std::string_view path);

}  // namespace platform::posix
