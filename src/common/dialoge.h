// How the program talks to the user: messages by number with a title made of a caption
// text and the number, questions, help, and the report of a fatal I/O error, an internal
// error or a range violation. Answers come back in taste and frage_ja.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

namespace weiherix {

// A message with a given title and text (first 40 and 80 characters), one short tone.
void info_zeigen(std::string_view titel, std::string_view text, std::uint16_t hilfe);
// Error message `nummer` (category E), in red, with fehler_param.
void fehler_melden(std::uint16_t nummer, std::uint16_t hilfe);
// Information `nummer` (category I) with hinweis_param; `abbruch` enables cancel.
void hinweis_zeigen(std::uint16_t nummer, std::uint16_t hilfe, bool abbruch);
// Question `nummer` (category F) with frage_param; frage_ja starts as `vorgabe_ja`.
void frage_stellen(std::uint16_t nummer, std::uint16_t hilfe, bool vorgabe_ja, bool abbruch);
// The help of topic hilfe_nr (0 = the general topic 965).
void hilfe_zeigen();

// Takes the pending I/O result into io_fehler; a failure ends the program.
void io_pruefen(std::int32_t schritt);
// Reports the failed step, records it in the master record and ends the program.
[[noreturn]] void io_abbruch(std::int32_t schritt, std::int32_t code);
// Reports an exceeded internal limit, records it and returns.
void programmfehler(std::int32_t nummer);
// A value that does not fit its field, such as a count past its range: a run-time error.
// It is reported and recorded as the internal error `nummer`, and the program ends there,
// as after a fatal I/O error: nothing goes on with a value that wrapped.
[[noreturn]] void bereichsfehler(std::int32_t nummer);

using Zeichenmenge = std::bitset<256>;
// True when the first character of `text` is allowed; otherwise error `nummer` (if > 0).
bool zeichen_pruefen(std::string_view text, const Zeichenmenge& erlaubt, std::uint16_t hilfe,
                     std::uint16_t nummer);

}  // namespace weiherix
