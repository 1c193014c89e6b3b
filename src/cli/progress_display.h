// The progress of a long command on a terminal: one line on standard error, written over
// as the work goes on ("compressing: 45% (120.3 of 280.0 MB)"), shown only once the work
// has taken longer than a couple of seconds, and gone again before the command prints its
// result. Nothing when standard error is no terminal (a log, a pipe) or under --quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "cli/commands.h"
#include "medium/progress.h"

namespace cli {

// The seconds of work before the line shows, unless WX_PROGRESS_DELAY says otherwise.
inline constexpr int kProgressDelaySeconds = 2;

class ProgressDisplay {
 public:
  explicit ProgressDisplay(Context& context);
  ~ProgressDisplay() { clear(); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The callback for the operation's options; it lives as long as the display.
  medium::ProgressCallback callback() {
    return [this](const medium::Progress& p) { show(p); };
  }
  // Takes the line away, so that the result stands where it stood.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  void show(const medium::Progress& progress);

  Context& context_;
  bool enabled_ = false;
  Clock::time_point start_, last_{};
  Clock::duration delay_;
  std::string step_;       // of the line shown last
  std::size_t shown_ = 0;  // its columns; 0: no line is shown
};

}  // namespace cli
