// Other programs on Linux and other posix systems: posix_spawn, so that no shell reads
// the arguments.
#include <fcntl.h>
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

HostSystem host_system() { return HostSystem::posix; }

std::string not_installed(std::string_view name, std::string_view debian_package) {
  return std::string(name) + " is not installed (Debian package " + std::string(debian_package) +
         ")";
}

ChildProgram::~ChildProgram() {
  if (id_ != 0) forget_at_stop(id_);
  if (output_ >= 0) ::close(static_cast<int>(output_));
}

HostResult ChildProgram::keep_output() {
  fs::path temp;
  if (HostResult error = temp_folder(temp)) return error;
  std::string name = (temp / "weiherix-output-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return HostError{name, std::generic_category().message(errno)};
  // Nobody else needs its name: the file goes with the descriptor.
  ::unlink(name.c_str());
  output_ = fd;
  return std::nullopt;
}

std::string ChildProgram::output() const {
  std::string text;
  if (output_ < 0) return text;
  const int fd = static_cast<int>(output_);
  char piece[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  return text;
}

namespace {

// Starts the program with the file actions given, named for the end at a stop (a run ended
// by SIGINT or SIGTERM ends the programs it started); the error names it.
HostResult spawn(const fs::path& program, const std::vector<std::string>& args,
                 posix_spawn_file_actions_t& actions, pid_t& pid) {
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The program gets the signal mask of the moment before the stops are held back, which
  // they are until it is named for the end at a stop.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const StopsHeld held;
  const int started =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return HostError{program, std::generic_category().message(started)};
  end_at_stop(pid);
  return std::nullopt;
}

HostError errno_error(const fs::path& program) {
  return {program, std::generic_category().message(errno)};
}

// The ends of a pipe, each closed when it goes.
struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() { return ::pipe2(&read, O_CLOEXEC) == 0; }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

}  // namespace

HostResult ChildProgram::start(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& folder, Output output) {
  program_ = program;
  if (output == Output::kept) {
    if (HostResult error = keep_output()) return error;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (output_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(output_), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(output_), STDERR_FILENO);
  }
  pid_t pid = 0;
  const HostResult error = spawn(program, args, actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return error;
  id_ = pid;
  return std::nullopt;
}

HostResult run_program_captured(const fs::path& program, const std::vector<std::string>& args,
                                std::string_view input, std::string& output, int& exit_code) {
  if (input.size() > kMaxProgramInput) return HostError{program, "too much input"};
  // The input lies in its pipe before the program starts, so that writing it can neither
  // wait for the program nor meet a program that has ended already.
  Pipe in, out;
  if (!in.open() || !out.open()) return errno_error(program);
  if (!input.empty() &&
      ::write(in.write, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    return errno_error(program);
  }
  in.close_write();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDERR_FILENO);
  pid_t pid = 0;
  const HostResult error = spawn(program, args, actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return error;
  in.close_read();
  out.close_write();
  output.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out.read, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) return errno_error(program);
    forget_at_stop(pid);
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return std::nullopt;
  }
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
