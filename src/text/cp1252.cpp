/*
 * Converts whole strings between code page 1252 and UTF-8, UTF-16 or wchar_t, one character at a
 * time through the header's to_unicode and from_unicode. Conversions out of the code page find a
 * code point for every byte; those into it either give up at the first character without a byte or
 * write '?' for it.
 */
#include "text/cp1252.h"

#include "text/unicode.h"

namespace cp1252 {

std::optional<std::string> from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // next_utf8 advances i itself. Its 0xFFFFFFFF for a malformed sequence has no byte either, so
    // one test covers both refusals.
    const auto byte = from_unicode(next_utf8(utf8, i));
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) unicode::append_utf8(to_unicode(static_cast<std::uint8_t>(c)), out);
  return out;
}

namespace {

// Every character of the code page lies in the basic plane: one code unit each.
template <typename Unit>
std::basic_string<Unit> to_units(std::string_view text) {
  std::basic_string<Unit> out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<Unit>(to_unicode(static_cast<std::uint8_t>(c))));
  return out;
}

}  // namespace

std::u16string to_utf16(std::string_view text) { return to_units<char16_t>(text); }

std::wstring to_wide(std::string_view text) { return to_units<wchar_t>(text); }

std::string from_utf16(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t w : wide) {
    const auto byte = from_unicode(w);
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
  // Also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace cp1252
