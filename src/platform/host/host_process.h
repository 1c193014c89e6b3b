// Other programs on the machine the tool or the launcher runs on: finding them, starting
// them and waiting for them. Arguments reach the program each as it is given, never
// through a shell, so a path with blanks or quotes stays one argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace platform::host {

// The file of the running program itself, or nothing when the system does not say.
std::optional<std::filesystem::path> own_program();

// The program `name` where the search path (PATH) finds it, or nothing.
std::optional<std::filesystem::path> find_program(std::string_view name);

// A program started by this one and not yet waited for to its end. The destructor lets go
// of it without ending it.
class ChildProgram {
 public:
  ChildProgram() = default;
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // Where the program's standard output and error go: where this program's go, or into a
  // temporary file of its own, for output() once the program has ended. The tool keeps
  // what a helper program says to itself unless the helper fails.
  enum class Output { shared, kept };

  // Starts `program` with the arguments (UTF-8) in `folder` (empty: the current folder).
  HostResult start(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, Output output = Output::shared);
  // Waits at most `ms` milliseconds (kForever: until it ends) and says whether the program
  // has ended, with its exit code then; a program killed by a signal ends with 128 + the
  // signal's number, as a shell reports it. A wait the system refuses is an error.
  static constexpr std::uint32_t kForever = 0xFFFFFFFF;
  HostResult wait(std::uint32_t ms, bool& ended, int& exit_code);

  // What the program wrote to its standard output and error, when they were kept.
  std::string output() const;

 private:
  // Opens the file that keeps the output, in the user's temporary folder; it goes when it
  // is closed.
  HostResult keep_output();

  std::filesystem::path program_;
  std::intptr_t id_ = 0;       // the process's handle on Windows, its id on posix systems
  std::intptr_t output_ = -1;  // the file of the kept output: a handle, or a descriptor
};

// Runs `program` with the arguments (UTF-8) in `folder` (empty: the current folder), waits
// for its end and gives its exit code, as ChildProgram does; with `output`, what it wrote
// is kept there instead of being shown.
HostResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int& exit_code,
                       std::string* output = nullptr);

// Why a program failed, for a message: "xorriso failed with exit code 5", followed by the
// last lines of what it wrote, each on a line of its own after two blanks.
std::string program_failure(std::string_view name, int exit_code, std::string_view output);

// That the program `name`, which the search path does not find, is missing, and how a user
// of this system gets it: from its Debian package on Linux, onto PATH on Windows.
std::string not_installed(std::string_view name, std::string_view debian_package);

// The system the tool runs on, for messages that tell a user what to do there.
enum class HostSystem { posix, windows };
HostSystem host_system();

// The most a program run by run_program_captured is given on its standard input: what the
// pipe holds before the program reads, on every system.
inline constexpr std::size_t kMaxProgramInput = 4096;

// Runs `program` as run_program does, in the current folder, with `input` (at most
// kMaxProgramInput bytes) on its standard input and its standard output and error, both,
// into `output`: for a program given a secret on its input rather than on its command line,
// which every user of the machine can list, and whose messages the caller sorts.
HostResult run_program_captured(const std::filesystem::path& program,
                                const std::vector<std::string>& args, std::string_view input,
                                std::string& output, int& exit_code);

}  // namespace platform::host
