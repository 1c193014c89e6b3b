// Control of the posix stand-in for Windows drives, used by tests and by the tools on
// Linux: which host folder each drive letter shows and how much space a drive reports.
// Its file operations are native::base_file_system(); a test wraps them to make chosen
// operations fail or to record them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drives/native.h"

namespace platform::posix {

using native::FileOp;

// Makes `letter` show the host folder (a UTF-8 host path). The drive's current folder
// is its root.
void map_drive(char letter, std::string host_folder);
void unmap_drive(char letter);
// No drives, no quotas, no open files; the current drive is C. From the first reset on,
// neither a flush (of a file or a folder) nor a rename waits for the disk: the files are a
// test's or a simulated run's, which need not outlast a loss of power, and a test stops
// its runs at hundreds of points.
void reset();

// From now on the drive reports `bytes` free and refuses writes that would grow its
// files beyond that; a negative count makes the drive's free space unknown.
void set_free_bytes(char letter, std::int64_t bytes);
void clear_free_bytes(char letter);

// The host path that a program path resolves to; empty when it cannot be resolved.
std::string host_path(std::string_view path);

}  // namespace platform::posix
