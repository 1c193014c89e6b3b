// The host files with faults for the tests of the tool: a table of the host files
// (platform/host/host_native.h) that wraps the backend's own, makes chosen operations
// fail, stops the run at one of them as a kill would, and records every operation with
// the path it names, so that a test can replay a run and fail or stop each operation in
// turn, in the process itself. The model of a loss of power (power_cut.h) wraps this
// table in turn, so that its cuts come where this table stops a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fault_host_files {

enum class Op {
  open_read,
  open_write,
  read,
  write,
  close,
  force,
  force_folder,
  rename,
  remove,
  remove_all,
  create_folders,
  create_new_folder,
  list_folder
};

// Installs this table with no fault, no stop and no recording.
void install();
// Puts the backend's own table back.
void uninstall();

// The nth operation of kind `op` (counted from 1) on a path that contains `path_part`
// (empty matches every path) fails with the system's code `error` (an errno value:
// ENOSPC, EACCES, EIO, ...) instead of running. A rename matches on either of its names.
void inject_fault(Op op, std::string_view path_part, int nth, int error);

// The run stops at the nth file operation from now on (counted from 1, of any kind), as if
// the process were killed there: that operation and every later one fail without touching
// a file, so that what the run would still do, its cleaning up too, changes nothing, and
// the files are as a kill would leave them. clear() lets operations run again.
void stop_at_operation(int nth);
// Whether the run came to its stop.
bool stopped();

// Takes back every fault and stop.
void clear();

// Whether a force (of a file or a folder) waits for the disk, as it does after install();
// a test that models the disk itself (power_cut.h) and cuts its runs at hundreds of points
// turns that off.
void forces_reach_the_disk(bool on);

struct Operation {
  Op op;
  std::string path;         // a rename names both, "FROM > TO"
  std::uint64_t bytes = 0;  // of a read: how many it gave
};
// Starts a new, empty recording (true), or ends it (false).
void record_operations(bool on);
const std::vector<Operation>& recorded_operations();

}  // namespace fault_host_files
