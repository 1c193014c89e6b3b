// The host files on Linux and other posix systems.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/host/host_files.h"
#include "platform/host/host_files_backend.h"
#include "platform/host/host_native.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {
HostError last_error(const fs::path& path) {
  return {path, std::generic_category().message(errno)};
}
}  // namespace

std::FILE* native::base::open_for_writing(const fs::path& path) {
  return std::fopen(path.c_str(), "wb");
}

bool native::base::write(std::FILE* file,
                         std::span<const std::span<const std::uint8_t>> pieces) {
  const int fd = ::fileno(file);
  std::array<iovec, 64> batch;
  for (std::size_t next = 0; next < pieces.size();) {
    std::size_t n = 0;
    for (; n < batch.size() && next + n < pieces.size(); ++n) {
      const std::span<const std::uint8_t> piece = pieces[next + n];
      batch[n] = {const_cast<std::uint8_t*>(piece.data()), piece.size()};
    }
    next += n;
    // A write may take fewer bytes than offered (a signal, a full disk): the rest follows.
    for (iovec* rest = batch.data(); n > 0;) {
      const ssize_t written = ::writev(fd, rest, static_cast<int>(n));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = EIO;
        return false;
      }
      for (auto left = static_cast<std::size_t>(written); left > 0;) {
        const std::size_t taken = std::min(left, rest->iov_len);
        rest->iov_base = static_cast<std::uint8_t*>(rest->iov_base) + taken;
        rest->iov_len -= taken;
        left -= taken;
        if (rest->iov_len == 0) ++rest, --n;
      }
      while (n > 0 && rest->iov_len == 0) ++rest, --n;
    }
  }
  return true;
}

std::FILE* native::base::open_for_reading(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // Only a hint: the read goes on without it.
  if (file) ::posix_fadvise(::fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

HostResult InputFile::seek(std::uint64_t offset) {
  if (!file_) return HostError{path_, {}};
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return last_error(path_);
  return std::nullopt;
}

void OutputFile::start_writeback() {
  unstarted_ = 0;
#ifdef __linux__
  // Starts writing what the system holds of the file and does not wait; force_to_disk
  // still waits for all of it, so a failure here changes nothing and is ignored.
  ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

HostResult native::base::force_to_disk(const fs::path& path) {
  // Linux forces a file opened for reading as well: the bytes belong to the file, not to
  // the descriptor that wrote them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error(path);
  HostResult error;
  if (::fsync(fd) != 0) error = last_error(path);
  ::close(fd);
  return error;
}

HostResult native::base::force_folder_to_disk(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error(dir);
  HostResult error;
  if (::fsync(fd) != 0) error = last_error(dir);
  ::close(fd);
  return error;
}

HostResult native::base::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error(from);
  return std::nullopt;
}

// Posix file systems have no second, short name of a file.
fs::path short_path(const fs::path& path) { return path; }

bool backend::may_be_held(const std::error_code&, const fs::path&, bool) { return false; }

}  // namespace platform::host
