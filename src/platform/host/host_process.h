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

  // Starts `program` with the arguments (UTF-8) in `folder` (empty: the current folder).
  HostResult start(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder);
  // Waits at most `ms` milliseconds (kForever: until it ends) and says whether the program
  // has ended, with its exit code then; a program killed by a signal ends with 128 + the
  // signal's number, as a shell reports it. A wait the system refuses is an error.
  static constexpr std::uint32_t kForever = 0xFFFFFFFF;
  HostResult wait(std::uint32_t ms, bool& ended, int& exit_code);

 private:
  std::filesystem::path program_;
  std::intptr_t id_ = 0;  // the process's handle on Windows, its id on posix systems
};

// Runs `program` with the arguments (UTF-8) in `folder` (empty: the current folder), waits
// for its end and gives its exit code, as ChildProgram does.
HostResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int& exit_code);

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
