// What other programs need on every system, on top of the backend's ChildProgram.
#include "platform/host/host_process.h"

#include <algorithm>

namespace platform::host {

namespace {

// As many of a failed program's last lines as a message shows.
constexpr std::size_t kShownLines = 5;

}  // namespace

HostResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int& exit_code, std::string* output) {
  ChildProgram child;
  const ChildProgram::Output where =
      output ? ChildProgram::Output::kept : ChildProgram::Output::shared;
  // A program that does not start leaves exit_code and *output as the caller had them.
  if (HostResult error = child.start(program, args, folder, where)) return error;
  bool ended = false;
  HostResult error = child.wait(ChildProgram::kForever, ended, exit_code);
  // Taken even when the wait failed, and before child goes, since its destructor closes the file
  // that holds the text.
  if (output) *output = child.output();
  return error;
}

std::string program_failure(std::string_view name, int exit_code, std::string_view output) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < output.size();) {
    // A last line without a newline makes find return npos, which min cuts to the size; start then
    // passes the end and the loop stops.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // Blank lines are dropped here, so they use up none of the kShownLines.
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  std::string text = std::string(name) + " failed with exit code " + std::to_string(exit_code);
  // Eight lines give 8 - 5 = 3, so indexes 3 to 7 are shown; the test keeps the unsigned
  // subtraction from wrapping when there are fewer than five.
  const std::size_t first = lines.size() > kShownLines ? lines.size() - kShownLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) text += "\n  " + std::string(lines[i]);
  return text;
}

}  // namespace platform::host
