// The state that all routines and windows of the program share. Results and answers
// travel through these variables rather than through return values: lauf_ok says whether
// a run may go on, io_fehler holds the last taken I/O result, taste the key that closed
// the last dialog, frage_ja the answer to the last question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/stamm.h"
#include "text/short_string.h"

namespace weiherix {

using Routine = void (*)();

// The master record: the first record of the application's master data file, kept in
// memory as its bytes.
using StammSatz = formats::StammSatz;

extern ShortString<2> app_lw;
extern bool lauf_ok;
extern std::int32_t io_fehler;
extern std::uint8_t taste;
extern bool frage_ja;
extern ShortString<50> fehler_param;
extern ShortString<80> frage_param;
extern ShortString<50> hilfe_param;
extern ShortString<50> hinweis_param;
extern ShortString<50> beschrift_param;
extern std::uint16_t hilfe_nr;
extern bool sanduhr_an;
extern bool textfehler_melden;
extern Routine ende_proc;
extern bool sicherung_abgebrochen;
extern bool stamm_fehlt;
extern std::uint8_t oeffnungsmodus;  // 0 = read only, 2 = read and write
extern ShortString<164> fenster_titel;
extern StammSatz stamm_satz;

// Settings and state of the screen tables and their viewer.
extern std::uint8_t tab_ebene;
extern bool tab_gewaehlt;
extern bool tab_korrespondenz;
extern bool tab_extra;
extern ShortString<20> tab_extra_text;
extern bool tab_tilde;
extern Routine tab_db_proc;
extern Routine tab_mail_proc;
extern Routine tab_zeilen_proc;
extern bool tab_zeilen_aktion;
// Closes and deletes the screen-table files at the program end. The tables sit above the
// shared routines, so the program that uses them installs their routine here
// (tab_dateien_loeschen); leer_proc where no table can exist.
extern Routine tab_loesch_proc;

// Gives every variable above its value at process start: zero values, ende_proc and
// the routine settings leer_proc, oeffnungsmodus 2, the master record all zeros.
void anfangszustand();

}  // namespace weiherix
