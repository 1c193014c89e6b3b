// Other programs on Linux and other posix systems: posix_spawn, so that no shell reads
// the arguments.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/host/host_process.h"
#include "platform/host/scratch_folder.h"

extern char** environ;

namespace platform::host {

namespace fs = std::filesystem;

std::optional<fs::path> own_program() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self;
}

std::optional<fs::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    const std::size_t end = std::min(folders.find(':'), folders.size());
    const fs::path candidate = fs::path(folders.substr(0, end)) / name;
    if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  return std::nullopt;
}

ChildProgram::~ChildProgram() {
  if (id_ != 0) forget_at_stop(id_);
}

HostResult ChildProgram::start(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& folder) {
  program_ = program;
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The program gets the signal mask of the moment before the stops are held back, which
  // they are until it is named for the end at a stop.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const StopsHeld held;
  const int started =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return HostError{program, std::generic_category().message(started)};
  id_ = pid;
  end_at_stop(id_);
  return std::nullopt;
}

// waitpid cannot wait for a while only: a bounded wait looks every millisecond.
HostResult ChildProgram::wait(std::uint32_t ms, bool& ended, int& exit_code) {
  ended = false;
  const int options = ms == kForever ? 0 : WNOHANG;
  for (std::uint32_t waited = 0;; ++waited) {
    int status = 0;
    const pid_t got = ::waitpid(static_cast<pid_t>(id_), &status, options);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HostError{program_, std::generic_category().message(errno)};
    if (got > 0) {
      forget_at_stop(id_);
      ended = true;
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return std::nullopt;
    }
    if (waited >= ms) return std::nullopt;
    ::usleep(1000);
  }
}

}  // namespace platform::host
