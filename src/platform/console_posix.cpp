// The standard streams on posix systems: a terminal reads UTF-8 as a file does.
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace platform {

bool write_std(StdStream stream, std::string_view utf8) {
  const int fd = stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO;
  while (!utf8.empty()) {
    const ssize_t written = ::write(fd, utf8.data(), utf8.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    utf8.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool is_terminal(StdStream stream) {
  return ::isatty(stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace platform
