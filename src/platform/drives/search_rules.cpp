/*
 * Decides whether a directory entry belongs in a search result, by its attribute bits and by a
 * wildcard match that ignores case in cp1252.
 */
#include "platform/drives/search_rules.h"

#include "platform/drives/files.h"
#include "text/cp1252.h"

namespace platform {

bool attributes_match(std::uint32_t entry, std::uint32_t asked) {
  // Bits other than these three never exclude an entry.
  const std::uint32_t excluded = ~asked & (attr::kHidden | attr::kSystem | attr::kDirectory);
  return (entry & excluded) == 0;
}

namespace {
bool glob(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || cp1252::upper(p[pi]) == cp1252::upper(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      // Only the latest star is retried, swallowing one more character each time: "*ab" on "aab"
      // fails at the second 'a', then matches from there.
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}
}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  if (glob(pattern, name)) return true;
  // "READ*.*" finds "README" here, through "READ*".
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos && glob(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace platform
