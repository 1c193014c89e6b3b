// Other programs on the machine the tool or the launcher runs on: finding them, starting
// them and waiting for them. Arguments reach the program each as it is given, never
// through a shell, so a path with blanks or quotes stays one argument.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace platform::host {

// The file of the running program itself, or nothing when the system does not say.
std::optional<std::filesystem::path> own_program();

// The program `name` where the search path (PATH) finds it, or nothing.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Runs `program` with the arguments (UTF-8) in `folder` (empty: the current folder), waits
// for its end and gives its exit code; a program killed by a signal ends with 128 + the
// signal's number, as a shell reports it.
HostResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int& exit_code);

}  // namespace platform::host
