// Another program may hold a file for a moment just after it was written or changed: a
// virus scanner, the search indexer, a backup or synchronising agent. Meanwhile a rename,
// replace or delete of the file fails with 32 (sharing violation), or with 5 (access
// denied) while its deletion waits for that program's handle, and so does creating a file
// over it. Such an operation is tried again for a while, waiting longer each time, and
// only then fails with its code: the file layer of the drives, the tool's host files and
// the launcher's removal of its folder all do so.
#pragma once

#include <cstdint>

#include "platform/codes.h"

namespace platform {

// How long an operation keeps trying, from its first failure on: far longer than a scanner
// looks at a fresh file, and short of the 5 s after which Windows shows a program whose
// window handles no message as not responding.
inline constexpr std::uint32_t kHeldFileRetryMs = 4000;

// Whether an operation that failed with `code` may have met a file held for a moment.
constexpr bool held_file_code(int code) {
  return code == code::kSharingViolation || code == code::kAccessDenied;
}

// The tries of one operation. After each failed try, again() says whether to try once
// more, and has waited when it says yes: 10 ms after the first failure, twice as long after
// each further one up to half a second, until kHeldFileRetryMs have passed.
class HeldFileRetry {
 public:
  // `may_clear`: whether the failure may be one that a held file causes.
  bool again(bool may_clear);

 private:
  bool failed_ = false;
  std::uint32_t first_failure_ = 0;  // the tick count then
  std::uint32_t wait_ms_ = 10;
};

}  // namespace platform
