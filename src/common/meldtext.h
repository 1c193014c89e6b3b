// The numbered texts of the application's message text file "text.txt": messages,
// questions, captions, window titles and help lines, fetched by category letter and
// number. The index is loaded once at program start; the file stays open afterwards and
// each lookup reads its record anew. A text may hold "$$$", which is replaced by the
// caller's parameter text.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/message_text.h"
#include "text/short_string.h"

namespace weiherix {

inline constexpr std::size_t kMaxTextSaetze = formats::kMaxMessageRecords;
inline constexpr int kKategorien = 7;  // E, F, H, I, K, T, U

// Loads the index of ordner + "\text.txt"; io_fehler is the result of opening the file.
// Fails on a file that cannot be opened or read, that does not hold exactly seven
// categories, or that holds more than 5000 records.
bool textindex_laden(ShortString<20> ordner);

// Closes the text file and forgets the index, as before the first load.
void textindex_leeren();

// Until a text file has loaded (none yet, or the last load failed), the setup's own texts
// are built in: every text it asks for, worded as in the shipped text file, so that no
// message it must still show is blank. Other numbers find nothing then.
struct Textsatz {
  bool gefunden = false;
  ShortString<90> text;
};
Textsatz textsatz_lesen(char buchstabe, std::uint16_t nummer);

// The text with its first "$$$" replaced by the first 80 characters of `parameter`.
// A missing text is empty; outside category H it is reported when textfehler_melden.
ShortString<164> meldtext(char buchstabe, std::uint16_t nummer, std::string_view parameter);

// Each takes its category's parameter variable and empties it afterwards.
ShortString<80> fehlertext(std::uint16_t nummer);    // E, fehler_param
ShortString<164> fragetext(std::uint16_t nummer);    // F, frage_param
ShortString<164> hinweistext(std::uint16_t nummer);  // I, hinweis_param
ShortString<80> beschriftung(std::uint16_t nummer);  // T, beschrift_param
ShortString<80> ueberschrift(std::uint16_t nummer);  // U, no parameter

}  // namespace weiherix
