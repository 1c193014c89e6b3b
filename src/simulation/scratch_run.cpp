#include "simulation/scratch_run.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <system_error>

#include "platform/host/host_files.h"

namespace simulation {

namespace fs = std::filesystem;

namespace {

// The exit code of a run that could not be made or did not end by returning.
constexpr int kFailed = 1;

// The signals that stop a run: from the terminal, from a service manager or kill, and
// from a closed terminal.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

// No signal handler is installed: the stops and the end of the child are blocked and then
// taken one at a time by sigwaitinfo, so everything after them runs as ordinary code and
// may remove folders, write messages and wait for the child. The mask is set before the
// folder exists, so no stop can come between its making and its removal.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGCHLD);
    for (const int stop : kStops) {
      struct sigaction now {};
      // A stop the caller chose to ignore (nohup, a background job) stays ignored.
      if (::sigaction(stop, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
        sigaddset(&set_, stop);
      }
    }
    ::sigprocmask(SIG_BLOCK, &set_, &before_);
  }
  ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  const sigset_t& set() const { return set_; }
  const sigset_t& before() const { return before_; }

 private:
  sigset_t set_;
  sigset_t before_;
};

// The scratch folder, or an empty path after the message.
fs::path make_scratch(std::ostream& err) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) {
    err << "no folder for the scratch drives (TMPDIR): " << error.message() << '\n';
    return {};
  }
  std::string pattern = (temp / "weiherix-simulate-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    err << platform::host::utf8_of(temp) << ": cannot make the scratch drives ("
        << std::strerror(errno) << ")\n";
    return {};
  }
  return pattern;
}

void remove_scratch(const fs::path& scratch, std::ostream& err) {
  if (const platform::host::HostResult error = platform::host::remove_all(scratch)) {
    err << "warning: " << platform::host::message(*error) << '\n';
  }
}

// The child's part: the run, with the signal mask the tool was started with.
[[noreturn]] void child(const std::function<int(const fs::path&)>& run, const fs::path& scratch,
                        const BlockedSignals& signals, pid_t parent, std::ostream& err) {
  // A run whose parent is gone would go on writing into a folder nobody removes.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(kFailed);
  ::sigprocmask(SIG_SETMASK, &signals.before(), nullptr);
  int code = kFailed;
  try {
    code = run(scratch);
  } catch (const std::exception& e) {
    err << "the run stopped: " << e.what() << '\n';
  }
  // What the run wrote goes before the child leaves, which ends no stream.
  std::cout.flush();
  err.flush();
  // The parent's objects are the parent's to end; the child only leaves.
  ::_exit(code);
}

}  // namespace

int run_in_scratch(const std::function<int(const fs::path& scratch)>& run, std::ostream& err) {
  BlockedSignals signals;
  const fs::path scratch = make_scratch(err);
  if (scratch.empty()) return kFailed;
  // What is buffered now must not be written twice, by both processes.
  std::cout.flush();
  std::cerr.flush();
  err.flush();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) child(run, scratch, signals, parent, err);
  if (pid < 0) {
    err << "cannot start the run: " << std::strerror(errno) << '\n';
    remove_scratch(scratch, err);
    return kFailed;
  }
  int status = 0;
  int stop = 0;
  for (;;) {
    siginfo_t info;
    const int signal = ::sigwaitinfo(&signals.set(), &info);
    if (signal < 0) continue;  // interrupted by a signal outside the set
    if (signal != SIGCHLD) {
      stop = signal;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  remove_scratch(scratch, err);
  if (stop != 0) {
    // Ends this process by the stop, as if it had not been caught, once the mask that
    // held it back is gone.
    err.flush();
    ::signal(stop, SIG_DFL);
    ::raise(stop);
    ::sigprocmask(SIG_UNBLOCK, &signals.set(), nullptr);
    return 128 + stop;  // the shell's number for it; the signal has ended the process
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  err << "the run ended by signal " << WTERMSIG(status) << '\n';
  return kFailed;
}

}  // namespace simulation
