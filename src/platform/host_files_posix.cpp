// The host files on Linux and other posix systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_files.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {
HostError last_error(const fs::path& path) {
  return {path, std::generic_category().message(errno)};
}
}  // namespace

std::FILE* OutputFile::open_for_writing(const fs::path& path) {
  return std::fopen(path.c_str(), "wb");
}

void OutputFile::start_writeback() {
  unstarted_ = 0;
#ifdef __linux__
  // Starts writing what the system holds of the file and does not wait; force_to_disk
  // still waits for all of it, so a failure here changes nothing and is ignored.
  ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

HostResult force_to_disk(const fs::path& path) {
  // Linux forces a file opened for reading as well: the bytes belong to the file, not to
  // the descriptor that wrote them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error(path);
  HostResult error;
  if (::fsync(fd) != 0) error = last_error(path);
  ::close(fd);
  return error;
}

HostResult force_folder_to_disk(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error(dir);
  HostResult error;
  if (::fsync(fd) != 0) error = last_error(dir);
  ::close(fd);
  return error;
}

HostResult rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error(from);
  return std::nullopt;
}

// Posix file systems have no second, short name of a file.
fs::path short_path(const fs::path& path) { return path; }

}  // namespace platform::host
