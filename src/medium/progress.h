// How far a long operation has come, for a display of the command line: an operation that
// reads or writes many bytes says, through the callback in its options, how many of the
// bytes of its present step are done. It prints nothing itself; the display decides how
// often to show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace medium {

struct Progress {
  std::string_view step;    // "checking", "packing", "compressing", "unpacking", "imaging"
  std::uint64_t done = 0;   // bytes of the step done so far
  std::uint64_t total = 0;  // bytes of the step in all, as far as known beforehand
};

// Called once as a step begins and then as it goes on, about once a megabyte.
using ProgressReport = std::function<void(const Progress&)>;

// Counts the bytes of one step and hands each advance to the report, when there is one.
class ProgressMeter {
 public:
  ProgressMeter() = default;
  ProgressMeter(ProgressReport report, std::string_view step, std::uint64_t total)
      : report_(std::move(report)), progress_{step, 0, total} {
    tell();
  }

  void add(std::uint64_t bytes) {
    progress_.done += bytes;
    tell();
  }

 private:
  void tell() const {
    if (report_) report_(progress_);
  }

  ProgressReport report_;
  Progress progress_;
};

}  // namespace medium
