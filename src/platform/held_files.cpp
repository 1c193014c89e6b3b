// The tries of one operation on a held file, timed by the clock of the process services.
#include "platform/held_files.h"

#include <algorithm>

#include "platform/process.h"

namespace platform {

namespace {
constexpr std::uint32_t kLongestWaitMs = 500;
}  // namespace

bool HeldFileRetry::again(bool may_clear) {
  if (!may_clear) return false;
  const std::uint32_t now = tick_count();
  if (!failed_) {
    failed_ = true;
    first_failure_ = now;
  }
  const std::uint32_t waited = now - first_failure_;
  if (waited >= kHeldFileRetryMs) return false;
  // The last wait ends with the time, so that the last try comes when it is up.
  pause_ms(std::min(wait_ms_, kHeldFileRetryMs - waited));
  wait_ms_ = std::min(wait_ms_ * 2, kLongestWaitMs);
  return true;
}

}  // namespace platform
