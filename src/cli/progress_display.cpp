#include "cli/progress_display.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>

namespace cli {

namespace {

// The line is written over at most so often: more would only cost.
constexpr auto kEvery = std::chrono::milliseconds(100);
// It stays shorter than a terminal of 80 columns, which would break it onto a second line
// that a carriage return no longer reaches.
constexpr std::size_t kWidth = 79;

std::chrono::seconds delay() {
  const char* text = std::getenv("WX_PROGRESS_DELAY");
  int seconds = kProgressDelaySeconds;
  if (text) {
    const std::string_view value(text);
    int given = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), given);
    if (error == std::errc() && end == value.data() + value.size() && given >= 0) seconds = given;
  }
  return std::chrono::seconds(seconds);
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string line_of(const medium::Progress& p) {
  std::string line(p.step);
  if (p.total == 0) return line + ": " + megabytes(p.done) + " MB";
  const std::uint64_t done = std::min(p.done, p.total);
  return line + ": " + std::to_string(done * 100 / p.total) + "% (" + megabytes(done) + " of " +
         megabytes(p.total) + " MB)";
}

}  // namespace

ProgressDisplay::ProgressDisplay(Context& context)
    : context_(context),
      enabled_(context.err_is_terminal && !context.quiet),
      start_(Clock::now()),
      delay_(delay()) {}

void ProgressDisplay::show(const medium::Progress& progress) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < delay_) return;
  // A new step shows at once; within a step, the line changes every so often.
  if (progress.step == step_ && now - last_ < kEvery) return;
  last_ = now;
  step_ = progress.step;
  std::string line = line_of(progress);
  if (line.size() > kWidth) line.resize(kWidth);
  const std::size_t columns = line.size();
  // Blanks over what is left of a longer line before.
  if (columns < shown_) line += std::string(shown_ - columns, ' ');
  context_.err << '\r' << line << std::flush;
  shown_ = columns;
}

void ProgressDisplay::clear() {
  if (shown_ == 0) return;
  context_.err << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

}  // namespace cli
