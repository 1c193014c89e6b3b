/*
 * Reads an optional time stamp from the environment; unset or empty counts as success and leaves
 * the caller's value untouched.
 */
#include <charconv>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "cli/commands.h"

namespace cli {

bool source_date_epoch(Context& context, std::optional<std::int64_t>& seconds) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return true;
  const std::string_view text = value;
  std::int64_t parsed = 0;
  // The end pointer must reach the end of the text, or "12x" would pass as 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < 0) {
    context.err << "SOURCE_DATE_EPOCH: not a number of seconds since 1970: '" << text << "'\n";
    context.exit_code = kExitInvalid;
    return false;
  }
  seconds = parsed;
  return true;
}

}  // namespace cli
