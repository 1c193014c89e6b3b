// A library preloaded into a weiherix-medium process by the fault matrix test. It stands
// between the program (with its C++ library) and the C library's file functions, counts
// every file operation on a path below WX_FAULT_ROOT, and makes operation number
// WX_FAULT_AT fail with WX_FAULT_CODE. Being outside the program, it sees the operations
// of the standard library's streams and file system functions as well as the program's
// own, and the program is tested exactly as it is shipped.
//
// Environment:
//   WX_FAULT_ROOT  the folder whose files are watched (absolute, no trailing slash)
//   WX_FAULT_LOG   the file that receives one line per operation:
//                    "op N KIND PATH"       an operation below the root, counted from 1
//                    "outside KIND PATH"    a change (create, write, rename, delete) elsewhere
//                    "open-at-exit PATH"    a file still open when the process ends
//   WX_FAULT_AT    the number of the operation that fails (none when missing or 0)
//   WX_FAULT_CODE  its errno value, or "short" for a short read or write: half the bytes
//                  asked for are transferred, then the file ends (read) or is full (write)
//   WX_FAULT_KILL_AT  the number of the operation before which the process is killed
//                  (SIGKILL, as by a user or a power cut of the program alone)
//   WX_FAULT_KILL_SIGNAL  the signal of that kill, when not SIGKILL (SIGINT, as from the
//                  terminal; SIGTERM, as from a service manager)
//
// KIND is open (an existing file or folder), create (a new file or folder), read, write
// (also flush and sync), close, rename or delete.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

namespace {

constexpr int kMaxFd = 4096;
constexpr int kShort = -1;  // WX_FAULT_CODE "short"

struct Watched {
  bool open = false;
  bool ended = false;  // after a short read or write: reads give 0, writes ENOSPC
  char path[1024];
};

struct State {
  bool ready = false;
  char root[1024] = "";
  size_t root_len = 0;
  int log_fd = -1;
  long fault_at = 0;
  long kill_at = 0;
  int kill_signal = SIGKILL;
  int fault_code = 0;
  long count = 0;
  Watched fds[kMaxFd];
};

State state;

void log_line(const char* a, const char* b, const char* c, const char* d) {
  if (state.log_fd < 0) return;
  char line[2200];
  size_t n = 0;
  for (const char* part : {a, " ", b, " ", c, " ", d}) {
    for (; *part && n < sizeof(line) - 2; ++part) line[n++] = *part;
  }
  line[n++] = '\n';
  syscall(SYS_write, state.log_fd, line, n);
}

void init() {
  if (state.ready) return;
  state.ready = true;
  const char* root = getenv("WX_FAULT_ROOT");
  const char* log = getenv("WX_FAULT_LOG");
  const char* at = getenv("WX_FAULT_AT");
  const char* code = getenv("WX_FAULT_CODE");
  const char* kill_at = getenv("WX_FAULT_KILL_AT");
  const char* kill_signal = getenv("WX_FAULT_KILL_SIGNAL");
  if (root) {
    snprintf(state.root, sizeof(state.root), "%s", root);
    state.root_len = strlen(state.root);
  }
  if (log) {
    state.log_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  }
  if (at) state.fault_at = strtol(at, nullptr, 10);
  if (kill_at) state.kill_at = strtol(kill_at, nullptr, 10);
  if (kill_signal) state.kill_signal = atoi(kill_signal);
  if (code) state.fault_code = strcmp(code, "short") == 0 ? kShort : atoi(code);
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The absolute form of a path, without resolving links: relative to the folder of dirfd
// or to the current folder.
void absolute(int dirfd, const char* path, char* out, size_t size) {
  out[0] = 0;
  if (!path) return;
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[1024] = "";
  if (dirfd >= 0 && dirfd < kMaxFd && state.fds[dirfd].open) {
    snprintf(base, sizeof(base), "%s", state.fds[dirfd].path);
  } else if (!getcwd(base, sizeof(base))) {
    base[0] = 0;
  }
  snprintf(out, size, "%s/%s", base, path);
}

bool below_root(const char* path) {
  return state.root_len > 0 && strncmp(path, state.root, state.root_len) == 0 &&
         (path[state.root_len] == '/' || path[state.root_len] == 0);
}

// Counts an operation on a watched path; true when it is the one to fail. A change
// outside the root is reported, not counted.
bool counted(const char* kind, const char* path, bool change) {
  init();
  if (!below_root(path)) {
    if (change && path[0]) log_line("outside", kind, path, "");
    return false;
  }
  char number[32];
  snprintf(number, sizeof(number), "%ld", ++state.count);
  log_line("op", number, kind, path);
  if (state.count == state.kill_at) syscall(SYS_kill, getpid(), state.kill_signal);
  return state.count == state.fault_at;
}

bool watched(int fd) { return fd >= 0 && fd < kMaxFd && state.fds[fd].open; }

void watch(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFd) return;
  state.fds[fd].open = false;  // a number used again for a file that is not watched
  if (!below_root(path)) return;
  state.fds[fd].open = true;
  state.fds[fd].ended = false;
  snprintf(state.fds[fd].path, sizeof(state.fds[fd].path), "%s", path);
}

// The code for a failing open, create or other call: a short transfer has no meaning
// there, so it fails as a full disk.
int error_code() { return state.fault_code == kShort ? ENOSPC : state.fault_code; }

bool creates(int flags) { return (flags & O_CREAT) != 0; }

bool fopen_creates(const char* mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

int open_common(int dirfd, const char* path, int flags, mode_t mode) {
  char full[1024];
  init();
  absolute(dirfd, path, full, sizeof(full));
  if (counted(creates(flags) ? "create" : "open", full, creates(flags))) {
    errno = error_code();
    return -1;
  }
  static auto real_openat = real<int (*)(int, const char*, int, ...)>("openat");
  const int fd = real_openat(dirfd, path, flags, mode);
  watch(fd, full);
  return fd;
}

// The mode argument of an open call: there only when the call can create a file.
mode_t mode_argument(int flags, va_list& args) {
  if (!creates(flags) && (flags & O_TMPFILE) != O_TMPFILE) return 0;
  return static_cast<mode_t>(va_arg(args, int));
}

FILE* fopen_common(const char* name, const char* path, const char* mode) {
  char full[1024];
  init();
  absolute(AT_FDCWD, path, full, sizeof(full));
  if (counted(fopen_creates(mode) ? "create" : "open", full, fopen_creates(mode))) {
    errno = error_code();
    return nullptr;
  }
  auto real_fopen = real<FILE* (*)(const char*, const char*)>(name);
  FILE* file = real_fopen(path, mode);
  if (file) watch(fileno(file), full);
  return file;
}

// A read on a watched file: the fault, or the end after a short read. Returns -2 when
// the real call is to run with `count` bytes.
ssize_t read_fault(int fd, size_t& count) {
  if (!watched(fd)) return -2;
  if (state.fds[fd].ended) return 0;
  if (!counted("read", state.fds[fd].path, false)) return -2;
  if (state.fault_code != kShort) {
    errno = state.fault_code;
    return -1;
  }
  state.fds[fd].ended = true;
  count /= 2;
  return count == 0 ? 0 : -2;
}

// The same for a write: -2 when the real call is to run with `count` bytes.
ssize_t write_fault(int fd, size_t& count) {
  if (!watched(fd)) return -2;
  if (state.fds[fd].ended) {
    errno = ENOSPC;
    return -1;
  }
  if (!counted("write", state.fds[fd].path, true)) return -2;
  if (state.fault_code != kShort) {
    errno = state.fault_code;
    return -1;
  }
  state.fds[fd].ended = true;
  count /= 2;
  if (count > 0) return -2;
  errno = ENOSPC;
  return -1;
}

// A close on a watched file; true when it is to report the fault. The file is closed
// either way, as the system does.
bool close_fault(int fd) {
  if (!watched(fd)) return false;
  state.fds[fd].open = false;
  return counted("close", state.fds[fd].path, false);
}

bool path_fault(int dirfd, const char* path, const char* kind) {
  char full[1024];
  init();
  absolute(dirfd, path, full, sizeof(full));
  return counted(kind, full, true);
}

// A rename is one operation, counted on its source when that is watched, else on its
// target; a side outside the root is reported as a change there.
bool rename_fault(int fromfd, const char* from, int tofd, const char* to) {
  char full_from[1024], full_to[1024];
  init();
  absolute(fromfd, from, full_from, sizeof(full_from));
  absolute(tofd, to, full_to, sizeof(full_to));
  const bool from_watched = below_root(full_from);
  if (!from_watched) counted("rename", full_from, true);
  if (from_watched && !below_root(full_to)) counted("rename", full_to, true);
  return counted("rename", from_watched ? full_from : full_to, true);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_common(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_common(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_common(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_common(dirfd, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) { return fopen_common("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return fopen_common("fopen64", path, mode); }

ssize_t read(int fd, void* buffer, size_t count) {
  init();
  const ssize_t fault = read_fault(fd, count);
  if (fault != -2) return fault;
  static auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  return real_read(fd, buffer, count);
}

size_t fread(void* buffer, size_t size, size_t n, FILE* file) {
  init();
  size_t bytes = size * n;
  const int fd = fileno(file);
  static auto real_fread = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  const ssize_t fault = read_fault(fd, bytes);
  if (fault == -2) return size == 0 ? 0 : real_fread(buffer, 1, bytes, file) / size;
  return 0;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  init();
  const ssize_t fault = write_fault(fd, count);
  if (fault != -2) return fault;
  static auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  return real_write(fd, buffer, count);
}

ssize_t writev(int fd, const struct iovec* parts, int n) {
  init();
  size_t count = 0;
  for (int i = 0; i < n; ++i) count += parts[i].iov_len;
  const size_t asked = count;
  const ssize_t fault = write_fault(fd, count);
  if (fault != -2) return fault;
  static auto real_writev = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (count == asked) return real_writev(fd, parts, n);
  // A short write: the first `count` bytes of the parts.
  static auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  size_t done = 0;
  for (int i = 0; i < n && done < count; ++i) {
    const size_t part = parts[i].iov_len < count - done ? parts[i].iov_len : count - done;
    const ssize_t w = real_write(fd, parts[i].iov_base, part);
    if (w < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(done);
}

size_t fwrite(const void* buffer, size_t size, size_t n, FILE* file) {
  init();
  size_t bytes = size * n;
  const int fd = fileno(file);
  static auto real_fwrite = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  const ssize_t fault = write_fault(fd, bytes);
  if (fault == -2) return size == 0 ? 0 : real_fwrite(buffer, 1, bytes, file) / size;
  return 0;
}

int fflush(FILE* file) {
  init();
  size_t none = 1;
  // fflush(nullptr) flushes every stream; only a single one is counted.
  const int fd = file != nullptr ? fileno(file) : -1;
  if (write_fault(fd, none) == -1) return EOF;
  static auto real_fflush = real<int (*)(FILE*)>("fflush");
  return real_fflush(file);
}

int fsync(int fd) {
  init();
  size_t none = 1;
  if (write_fault(fd, none) == -1) return -1;
  static auto real_fsync = real<int (*)(int)>("fsync");
  return real_fsync(fd);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
  init();
  const ssize_t read_fault_result = read_fault(in, count);
  if (read_fault_result != -2) return read_fault_result;
  const ssize_t fault = write_fault(out, count);
  if (fault != -2) return fault;
  static auto real_sendfile = real<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
  return real_sendfile(out, in, offset, count);
}

int close(int fd) {
  init();
  const bool fail = close_fault(fd);
  static auto real_close = real<int (*)(int)>("close");
  const int result = real_close(fd);
  if (!fail) return result;
  errno = error_code();
  return -1;
}

int fclose(FILE* file) {
  init();
  const bool fail = close_fault(fileno(file));
  static auto real_fclose = real<int (*)(FILE*)>("fclose");
  const int result = real_fclose(file);
  if (!fail) return result;
  errno = error_code();
  return EOF;
}

int closedir(DIR* dir) {
  init();
  const int fd = dirfd(dir);
  if (watched(fd)) state.fds[fd].open = false;
  static auto real_closedir = real<int (*)(DIR*)>("closedir");
  return real_closedir(dir);
}

int rename(const char* from, const char* to) {
  if (rename_fault(AT_FDCWD, from, AT_FDCWD, to)) {
    errno = error_code();
    return -1;
  }
  static auto real_rename = real<int (*)(const char*, const char*)>("rename");
  return real_rename(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  if (rename_fault(fromfd, from, tofd, to)) {
    errno = error_code();
    return -1;
  }
  static auto real_renameat = real<int (*)(int, const char*, int, const char*)>("renameat");
  return real_renameat(fromfd, from, tofd, to);
}

int unlink(const char* path) {
  if (path_fault(AT_FDCWD, path, "delete")) {
    errno = error_code();
    return -1;
  }
  static auto real_unlink = real<int (*)(const char*)>("unlink");
  return real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  if (path_fault(dirfd, path, "delete")) {
    errno = error_code();
    return -1;
  }
  static auto real_unlinkat = real<int (*)(int, const char*, int)>("unlinkat");
  return real_unlinkat(dirfd, path, flags);
}

int rmdir(const char* path) {
  if (path_fault(AT_FDCWD, path, "delete")) {
    errno = error_code();
    return -1;
  }
  static auto real_rmdir = real<int (*)(const char*)>("rmdir");
  return real_rmdir(path);
}

int remove(const char* path) {
  if (path_fault(AT_FDCWD, path, "delete")) {
    errno = error_code();
    return -1;
  }
  static auto real_remove = real<int (*)(const char*)>("remove");
  return real_remove(path);
}

int mkdir(const char* path, mode_t mode) {
  if (path_fault(AT_FDCWD, path, "create")) {
    errno = error_code();
    return -1;
  }
  static auto real_mkdir = real<int (*)(const char*, mode_t)>("mkdir");
  return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (path_fault(dirfd, path, "create")) {
    errno = error_code();
    return -1;
  }
  static auto real_mkdirat = real<int (*)(int, const char*, mode_t)>("mkdirat");
  return real_mkdirat(dirfd, path, mode);
}

}  // extern "C"

namespace {

// The programs the tool runs (xorriso) are not the tool: they run without this library, so
// that only the tool's own operations are counted, failed and killed.
__attribute__((constructor)) void leave_the_programs_it_runs_alone() { unsetenv("LD_PRELOAD"); }

// At the end of the process: every watched file must have been closed.
__attribute__((destructor)) void report_open_files() {
  for (int fd = 0; fd < kMaxFd; ++fd) {
    if (state.fds[fd].open && fcntl(fd, F_GETFD) != -1) {
      log_line("open-at-exit", state.fds[fd].path, "", "");
    }
  }
}

}  // namespace
