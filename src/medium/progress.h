// How far a long operation has come, told to whoever shows it while it works (the command
// line shows it on a terminal). An operation calls its options' callback, when it has one,
// at each piece of its work; the callback only looks.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace medium {

struct Progress {
  std::string_view step;    // what is being done: "checking", "compressing", "writing"
  std::uint64_t done = 0;   // bytes of the step done
  std::uint64_t total = 0;  // bytes of the whole step; 0 when not known
};
using ProgressCallback = std::function<void(const Progress&)>;

// Calls the callback when there is one.
inline void report(const ProgressCallback& callback, const Progress& progress) {
  if (callback) callback(progress);
}

// Counts the bytes of a step as they are done and tells the callback at its beginning and
// each time another piece is done: often enough for a display, seldom enough to cost
// nothing beside the work.
class ProgressCounter {
 public:
  static constexpr std::uint64_t kPiece = 1 << 20;

  ProgressCounter(const ProgressCallback& callback, std::string_view step, std::uint64_t total)
      : callback_(callback), step_(step), total_(total) {
    report(callback_, {step_, 0, total_});
  }
  void add(std::uint64_t bytes) {
    done_ += bytes;
    if (done_ < next_) return;
    next_ = done_ + kPiece;
    report(callback_, {step_, done_, total_});
  }

 private:
  const ProgressCallback& callback_;
  std::string_view step_;
  std::uint64_t total_ = 0, done_ = 0, next_ = kPiece;
};

}  // namespace medium
