// UTF-16 to UTF-8, for texts that come from Windows as UTF-16 and go on as UTF-8: the
// arguments of weiherix-medium's Windows main. Portable, so it is tested on any host:
// wchar_t holds UTF-16 code units as on Windows, and where it is 32 bits wide a unit
// above 0xFFFF is taken as the code point it already is.
#pragma once

#include <string>
#include <string_view>

namespace unicode {

// Appends the UTF-8 bytes of one code point (up to U+10FFFF).
void append_utf8(char32_t cp, std::string& out);

// A surrogate pair becomes its one code point; an unpaired surrogate is written as its
// own three bytes, which no UTF-8 check accepts, so a broken text is refused downstream
// rather than quietly changed here.
std::string utf8_from_utf16(std::u16string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace unicode
