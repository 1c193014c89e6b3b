// The temporary run on Linux and other posix systems: plain system calls on UTF-8 paths.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/temp_run/temp_run.h"

extern char** environ;

namespace platform::temp_run {

std::optional<std::string> own_program() {
  char name[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", name, sizeof(name));
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof(name)) return std::nullopt;
  return std::string(name, static_cast<std::size_t>(length));
}

std::optional<std::string> temp_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return folder;
}

std::optional<std::string> shared_folder() {
  struct stat info;
  if (::stat("/var/tmp", &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return "/var/tmp";
}

std::vector<std::string> entry_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out += name;
}

std::optional<std::uint64_t> free_bytes(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool create_new_folder(const std::string& path, bool& made) {
  made = ::mkdir(path.c_str(), 0700) == 0;
  return made || errno == EEXIST;
}

bool remove_all(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  // Deepest entries first; links are removed, never followed.
  return ::nftw(
             path.c_str(),
             [](const char* entry, const struct stat*, int, struct FTW*) {
               return ::remove(entry);
             },
             16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Posix systems have no short names.
std::string short_path(const std::string& path) { return path; }

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (handle_ < 0 || offset > size_ || out.size() > size_ - offset) return false;
  while (!out.empty()) {
    const ssize_t got =
        ::pread(static_cast<int>(handle_), out.data(), out.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool OutputFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  handle_ = fd;
  buffer_.reserve(kBuffer);
  return true;
}

bool OutputFile::flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t put = ::write(static_cast<int>(handle_), rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  buffer_.clear();
  return true;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (handle_ < 0) return false;
  if (buffer_.size() + bytes.size() > kBuffer && !flush()) return false;
  buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool OutputFile::finish() {
  if (handle_ < 0) return false;
  const bool flushed = flush();
  const bool closed = ::close(static_cast<int>(handle_)) == 0;
  handle_ = -1;
  return flushed && closed;
}

namespace {

// Whether the descriptor is still the file at `path`: a lock taken on a file that another
// program has removed in the meantime locks nothing.
bool still_there(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

LockFile::~LockFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// flock locks the open file, which a started program shares through the descriptor it
// inherits: so this one has no O_CLOEXEC.
bool LockFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Between the file's birth and its lock, a program that takes over what it takes for a
  // lock left behind may have locked and removed it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_there(fd, path)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  path_ = path;
  return true;
}

bool LockFile::take_over(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      !still_there(fd, path)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  path_ = path;
  return true;
}

bool LockFile::remove() {
  if (handle_ < 0) return false;
  const bool removed = ::unlink(path_.c_str()) == 0;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  return removed;
}

ChildProgram::~ChildProgram() = default;

// The lock's descriptor reaches the program as every descriptor opened without O_CLOEXEC;
// the program's own files are all opened with it.
bool ChildProgram::start(const std::string& program, const std::string& folder, const LockFile&) {
  std::string word = program;
  char* argv[] = {word.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  id_ = pid;
  return true;
}

// waitpid cannot wait for a while only: a bounded wait looks every millisecond.
bool ChildProgram::wait(std::uint32_t ms, bool& ended, int& exit_code) {
  ended = false;
  for (std::uint32_t waited = 0;; ++waited) {
    int status = 0;
    const pid_t got = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got > 0) {
      ended = true;
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (waited >= ms) return true;
    ::usleep(1000);
  }
}

}  // namespace platform::temp_run
