// The stops of a run on Linux and other posix systems: a handler of SIGINT, SIGTERM and
// SIGHUP that ends the run's programs, removes its scratch folders and then ends the run
// by the same signal. It runs in place of whatever the run was doing and never returns,
// so it calls only what a signal handler may: the folders and programs wait for it in
// tables of fixed size, and it removes a folder with openat, getdents64 and unlinkat.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "platform/host/scratch_folder.h"

namespace platform::host {

namespace {

// The signals that stop a run: from the terminal, from a service manager or kill, and
// from a closed terminal.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

// A run has a folder or two and a program at a time; more are not guarded.
constexpr int kSlots = 8;
// Deeper than any medium or scratch drive: what lies below is left for a later run.
constexpr int kMaxDepth = 32;

struct Guarded {
  std::atomic<bool> used{false};
  char folder[PATH_MAX];
  char lock[PATH_MAX];
};
Guarded folders[kSlots];
std::atomic<pid_t> programs[kSlots];
bool set_up = false;

int held = 0;
sigset_t before_held;

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int stop : kStops) sigaddset(&set, stop);
  return set;
}

bool same(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == 0) return true;
  }
  return false;
}

// Removes the entry `name` of the folder `parent`, with everything in it; true when it is
// gone. Links are removed, never followed.
bool remove_tree(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (depth == kMaxDepth) return false;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  // Entries move as others go: the folder is read again from its start for as long as a
  // pass removes something.
  for (bool removed = true; removed;) {
    removed = false;
    ::lseek(folder, 0, SEEK_SET);
    alignas(dirent64) char buffer[2048];
    for (ssize_t n; (n = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (same(entry->d_name, ".") || same(entry->d_name, "..")) continue;
        removed = remove_tree(folder, entry->d_name, depth + 1) || removed;
      }
    }
  }
  ::close(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Removes the folder at the absolute `path`.
void remove_path(const char* path) {
  char parent[PATH_MAX];
  std::size_t slash = 0, length = 0;
  for (; path[length] != 0 && length + 1 < sizeof parent; ++length) {
    parent[length] = path[length];
    if (path[length] == '/') slash = length;
  }
  parent[slash == 0 ? 1 : slash] = 0;
  const int dir = ::open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  remove_tree(dir, path + slash + 1, 0);
  ::close(dir);
}

extern "C" void on_stop(int signal) {
  for (std::atomic<pid_t>& program : programs) {
    const pid_t pid = program.load();
    if (pid <= 0) continue;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Guarded& g : folders) {
    if (!g.used.load()) continue;
    remove_path(g.folder);
    ::unlink(g.lock);
  }
  // Ends the run by the stop, as if it had not been caught.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// The handler of each stop that is handled as by default; one the caller chose to ignore
// (nohup, a background job) stays ignored. Each stop waits while the handler runs.
void set_up_stops() {
  if (set_up) return;
  set_up = true;
  struct sigaction handler {};
  handler.sa_handler = on_stop;
  handler.sa_mask = stop_set();
  for (const int stop : kStops) {
    struct sigaction now {};
    if (::sigaction(stop, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
      ::sigaction(stop, &handler, nullptr);
    }
  }
}

// The absolute form of the path, for the handler, which may run in any current folder.
bool copy(const std::filesystem::path& path, char (&out)[PATH_MAX]) {
  std::error_code error;
  const std::string text = std::filesystem::absolute(path, error).native();
  if (error || text.size() >= sizeof out) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

StopsHeld::StopsHeld() {
  if (held++ > 0) return;
  const sigset_t stops = stop_set();
  ::sigprocmask(SIG_BLOCK, &stops, &before_held);
}

StopsHeld::~StopsHeld() {
  if (--held == 0) ::sigprocmask(SIG_SETMASK, &before_held, nullptr);
}

void end_at_stop(std::intptr_t id) {
  for (std::atomic<pid_t>& program : programs) {
    pid_t free = 0;
    if (program.compare_exchange_strong(free, static_cast<pid_t>(id))) return;
  }
}

void forget_at_stop(std::intptr_t id) {
  for (std::atomic<pid_t>& program : programs) {
    pid_t it = static_cast<pid_t>(id);
    program.compare_exchange_strong(it, 0);
  }
}

namespace scratch_backend {

// A folder whose path does not fit, or one more than the table holds, is left to a later
// run: its lock says that it is no longer in use once this run has ended.
void guard(const std::filesystem::path& folder, const std::filesystem::path& lock) {
  set_up_stops();
  for (Guarded& g : folders) {
    if (g.used.load()) continue;
    if (copy(folder, g.folder) && copy(lock, g.lock)) {
      g.used.store(true);
    }
    return;
  }
}

void unguard(const std::filesystem::path& folder) {
  char path[PATH_MAX];
  if (!copy(folder, path)) return;
  for (Guarded& g : folders) {
    if (g.used.load() && same(g.folder, path)) g.used.store(false);
  }
}

}  // namespace scratch_backend

}  // namespace platform::host
