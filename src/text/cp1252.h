// Texts of the system are single-byte Windows code page 1252. Source files are UTF-8;
// German literals are written readably and converted at compile time with the _cp
// suffix ("läuft"_cp), so no text ever carries hand-made \xE4 escapes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp1252 {

// Unicode code point of a code page 1252 byte. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// Windows' own conversion does.
constexpr char32_t to_unicode(std::uint8_t byte) {
  constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char32_t{byte};
}

// The byte for a code point, or nothing when the code page has no such character.
// The C1 controls are accepted only as the images of the undefined bytes above, so
// that every byte survives a round trip through Unicode.
constexpr std::optional<std::uint8_t> from_unicode(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  for (int b = 0x80; b < 0xA0; ++b) {
    if (to_unicode(static_cast<std::uint8_t>(b)) == cp) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFFFFFF for malformed input.
constexpr char32_t next_utf8(std::string_view s, std::size_t& i) {
  constexpr char32_t kBad = 0xFFFFFFFF;
  const auto b0 = static_cast<std::uint8_t>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return kBad;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kBad;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// UTF-8 to code page 1252; nothing when a character has no place in the code page or the
// input is not valid UTF-8.
std::optional<std::string> from_utf8(std::string_view utf8);
std::string to_utf8(std::string_view text);
std::u16string to_utf16(std::string_view text);
// The same UTF-16 in wchar_t, which the wide functions of Windows take as they are.
std::wstring to_wide(std::string_view text);
// UTF-16 to code page 1252; characters outside the code page become '?'.
std::string from_utf16(std::u16string_view wide);
// UTF-16 to code page 1252; nothing when a character has no place in the code page.
std::optional<std::string> from_utf16_exact(std::u16string_view wide);

// Upper case of one code page 1252 character by the Windows rules for file names:
// a-z, the accented Latin-1 letters (not ß, not ÷) and š, œ, ž, ÿ.
constexpr char upper(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

bool equal_ignoring_case(std::string_view a, std::string_view b);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char chars[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// Not constexpr: reaching it while a literal is encoded at compile time makes that literal
// an error, named after this function.
inline void character_outside_code_page_1252() {}

consteval std::size_t encoded_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = next_utf8(s, i);
    if (!from_unicode(cp)) character_outside_code_page_1252();
    ++n;
  }
  return n;
}

template <Utf8Literal L>
struct Encoded {
  static constexpr std::size_t kSize = encoded_length(L.view());
  static constexpr std::array<char, kSize + 1> kBytes = [] {
    std::array<char, kSize + 1> out{};
    std::size_t n = 0;
    const std::string_view s = L.view();
    for (std::size_t i = 0; i < s.size();) out[n++] = static_cast<char>(*from_unicode(next_utf8(s, i)));
    return out;
  }();
};

}  // namespace detail

namespace literals {
// "Schließen"_cp: the literal in code page 1252, checked and converted at compile time.
template <detail::Utf8Literal L>
consteval std::string_view operator""_cp() {
  return {detail::Encoded<L>::kBytes.data(), detail::Encoded<L>::kSize};
}
}  // namespace literals

}  // namespace cp1252
