/*
 * Checks UTF-8 strictly and formats code points for messages.
 */
#include "medium/utf8.h"

#include <cstddef>

#include "text/cp1252.h"

namespace medium {

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = cp1252::next_utf8(s, i);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // The bytes consumed must equal the shortest form: a value below 0x80 that took two bytes is
    // refused, although its value alone would pass.
    const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (i - start != shortest) return false;
  }
  return true;
}

std::string code_point_name(char32_t cp) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (; cp != 0 || digits.size() < 4; cp >>= 4) digits.insert(digits.begin(), kHex[cp & 0xF]);
  return "U+" + digits;
}

}  // namespace medium
