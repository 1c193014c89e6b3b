// UTF-8 as the tool's input files and command lines carry it: the checks that come before
// any text is converted to code page 1252, and how messages name a character.
#pragma once

#include <string>
#include <string_view>

namespace medium {

// The byte order mark that editors on Windows put in front of a UTF-8 file.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Strict UTF-8: besides broken sequences, overlong forms and surrogates are refused, so
// that no character can reach the checks behind it in disguise.
bool is_valid_utf8(std::string_view s);

// "U+00FC": a code point as messages name it, at least four hex digits.
std::string code_point_name(char32_t cp);

}  // namespace medium
