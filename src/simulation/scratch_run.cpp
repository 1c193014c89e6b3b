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

#include "platform/host/host_files.h"
#include "platform/host/scratch_folder.h"

namespace simulation {

namespace fs = std::filesystem;
namespace host = platform::host;

namespace {

// The exit code of a run that could not be made or did not end by returning.
constexpr int kFailed = 1;

constexpr std::string_view kPrefix = "weiherix-simulate-";

// The child's part: the run, with the signal mask and the stops as the tool was started
// with them. A stop is the parent's to take: it ends the child and removes the folder.
[[noreturn]] void child(const std::function<int(const fs::path&)>& run, const fs::path& scratch,
                        pid_t parent, const sigset_t& mask, std::ostream& err) {
  // A run whose parent is gone would go on writing into a folder nobody removes.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(kFailed);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(stop, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      ::signal(stop, SIG_DFL);
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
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
  fs::path temp;
  if (const host::HostResult error = host::temp_folder(temp)) {
    err << "no folder for the scratch drives (TMPDIR): " << error->cause << '\n';
    return kFailed;
  }
  host::ScratchFolder scratch;
  if (const host::HostResult error = scratch.make(temp, kPrefix)) {
    err << host::message(*error) << " for the scratch drives\n";
    return kFailed;
  }
  // What is buffered now must not be written twice, by both processes.
  std::cout.flush();
  std::cerr.flush();
  err.flush();
  const pid_t parent = ::getpid();
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  pid_t pid = 0;
  {
    // The child is named for the end at a stop before a stop can come.
    const host::StopsHeld held;
    pid = ::fork();
    if (pid == 0) child(run, scratch.path(), parent, mask, err);
    if (pid > 0) host::end_at_stop(pid);
  }
  if (pid < 0) {
    err << "cannot start the run: " << std::strerror(errno) << '\n';
    return kFailed;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  host::forget_at_stop(pid);
  if (const host::HostResult error = scratch.remove()) {
    err << "warning: " << host::message(*error) << '\n';
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  err << "the run ended by signal " << WTERMSIG(status) << '\n';
  return kFailed;
}

}  // namespace simulation
