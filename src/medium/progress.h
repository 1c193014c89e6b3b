// How far a long operation has come, told to whoever shows it while it works (the command
// line shows it on a terminal). An operation calls its options' callback, when it has one,
// at each piece of its work; the callback only looks, and decides itself how often to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace medium {

struct Progress {
  std::string_view step;    // "checking", "packing", "copying", "compressing", "unpacking", "imaging"
  std::uint64_t done = 0;   // bytes of the step done
  std::uint64_t total = 0;  // bytes of the whole step, as far as known beforehand; 0 when not known
};
using ProgressCallback = std::function<void(const Progress&)>;

// Calls the callback when there is one.
inline void report(const ProgressCallback& callback, const Progress& progress) {
  if (callback) callback(progress);
}

// Counts the bytes of one step as they are done and tells the callback at its beginning and
// after each piece, the last one included, so that a step ends at its total.
class ProgressCounter {
 public:
  ProgressCounter() = default;
  ProgressCounter(ProgressCallback callback, std::string_view step, std::uint64_t total)
      : callback_(std::move(callback)), progress_{step, 0, total} {
    report(callback_, progress_);
  }
  void add(std::uint64_t bytes) {
    progress_.done += bytes;
    report(callback_, progress_);
  }

 private:
  ProgressCallback callback_;
  Progress progress_;
};

}  // namespace medium
