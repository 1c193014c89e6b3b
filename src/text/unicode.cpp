/*
 * Encodes code points as UTF-8 and converts UTF-16 text to it. Both public conversions run through
 * one template, which joins surrogate pairs and appends each resulting code point with
 * append_utf8.
 */
#include "text/unicode.h"

#include <type_traits>

namespace unicode {

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example U+20AC gives 0xE2 0x82 0xAC.
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

constexpr bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u < 0xDC00; }
constexpr bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u < 0xE000; }

template <typename Unit>
char32_t unit_value(Unit u) {
  // The unsigned type of the same width keeps a signed 16-bit unit from 0x8000 up from being
  // sign-extended.
  return static_cast<std::make_unsigned_t<Unit>>(u);
}

template <typename Unit>
std::string utf8_from_units(std::basic_string_view<Unit> text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = unit_value(text[i]);
    if (is_high_surrogate(cp) && i + 1 < text.size() && is_low_surrogate(unit_value(text[i + 1]))) {
      // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the low
      // surrogate, which would otherwise be written again as an unpaired one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit_value(text[++i]) - 0xDC00);
    }
    append_utf8(cp, out);
  }
  return out;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) { return utf8_from_units(text); }

std::string utf8_from_wide(std::wstring_view text) { return utf8_from_units(text); }

}  // namespace unicode
