// What each backend of the host files gives their common part.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform::host::backend {

// Whether a removal of `path` that failed with `error` may have met a file that another
// program holds for a moment, so that it is tried again (platform/held_files.h): on Windows,
// where scanners and the indexer do that; never on posix systems, where an open file does
// not stand in the way of its removal. `tree`: a removal of a folder with all in it, which
// Windows reports as not empty while the deletion of a file in it waits for such a program.
bool may_be_held(const std::error_code& error, const std::filesystem::path& path, bool tree);

}  // namespace platform::host::backend
