/*
 * Converts whole strings between code page 1252 and UTF-8 or UTF-16, one character at a time
 * through the header's mapping functions, and compares code page texts byte by byte after
 * upper-casing.
 */
#include "text/cp1252.h"

namespace cp1252 {

std::optional<std::string> from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // next_utf8 moves i on, so the loop header must not. Its marker for malformed input has no
    // byte either, so one test catches both failures.
    const auto byte = from_unicode(next_utf8(utf8, i));
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    const char32_t cp = to_unicode(static_cast<std::uint8_t>(c));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are enough, since the table's highest code point is 0x2122; the euro sign,
      // byte 0x80, is 0x20AC and becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<char16_t>(to_unicode(static_cast<std::uint8_t>(c))));
  return out;
}

std::string from_utf16(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t w : wide) {
    const auto byte = from_unicode(w);
    // A surrogate pair is looked up as two separate units and so yields two question marks.
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

std::optional<std::string> from_utf16_exact(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t w : wide) {
    const auto byte = from_unicode(w);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // upper maps one byte to one byte, so texts of different length can't match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace cp1252
