// The state that all routines and windows of the program share. Results and answers
// travel through these variables rather than through return values: lauf_ok says whether
// a run may go on, io_fehler holds the last taken I/O result, taste the key that closed
// the last dialog, frage_ja the answer to the last question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/signale.h"
#include "formats/stamm.h"
#include "text/short_string.h"

namespace weiherix {

using Routine = void (*)();

// The master record: the first record of the application's master data file, kept in
// memory as its bytes.
using StammSatz = formats::StammSatz;

// The shared variables in one record, each with its value at process start written
// beside it: anfangszustand assigns a fresh record, so no variable can be left out.
struct Zustand {
  ShortString<2> app_lw;
  bool lauf_ok = false;
  std::int32_t io_fehler = 0;
  std::uint8_t taste = 0;
  bool frage_ja = false;
  ShortString<50> fehler_param;
  ShortString<80> frage_param;
  ShortString<50> hilfe_param;
  ShortString<50> hinweis_param;
  ShortString<50> beschrift_param;
  std::uint16_t hilfe_nr = 0;
  bool sanduhr_an = false;
  bool textfehler_melden = false;
  Routine ende_proc = leer_proc;
  bool sicherung_abgebrochen = false;
  bool stamm_fehlt = false;
  std::uint8_t oeffnungsmodus = 2;  // 0 = read only, 2 = read and write
  ShortString<164> fenster_titel;
  StammSatz stamm_satz;

  // Settings and state of the screen tables and their viewer.
  std::uint8_t tab_ebene = 0;
  bool tab_gewaehlt = false;
  bool tab_korrespondenz = false;
  bool tab_extra = false;
  ShortString<20> tab_extra_text;
  bool tab_tilde = false;
  Routine tab_db_proc = leer_proc;
  Routine tab_mail_proc = leer_proc;
  Routine tab_zeilen_proc = leer_proc;
  bool tab_zeilen_aktion = false;
  // Closes and deletes the screen-table files at the program end. The tables sit above the
  // shared routines, so the program that uses them installs their routine here
  // (tab_dateien_loeschen); leer_proc where no table can exist.
  Routine tab_loesch_proc = leer_proc;

  bool operator==(const Zustand&) const = default;
};
extern Zustand zustand;

// Every part reaches the shared variables by their own names.
inline ShortString<2>& app_lw = zustand.app_lw;
inline bool& lauf_ok = zustand.lauf_ok;
inline std::int32_t& io_fehler = zustand.io_fehler;
inline std::uint8_t& taste = zustand.taste;
inline bool& frage_ja = zustand.frage_ja;
inline ShortString<50>& fehler_param = zustand.fehler_param;
inline ShortString<80>& frage_param = zustand.frage_param;
inline ShortString<50>& hilfe_param = zustand.hilfe_param;
inline ShortString<50>& hinweis_param = zustand.hinweis_param;
inline ShortString<50>& beschrift_param = zustand.beschrift_param;
inline std::uint16_t& hilfe_nr = zustand.hilfe_nr;
inline bool& sanduhr_an = zustand.sanduhr_an;
inline bool& textfehler_melden = zustand.textfehler_melden;
inline Routine& ende_proc = zustand.ende_proc;
inline bool& sicherung_abgebrochen = zustand.sicherung_abgebrochen;
inline bool& stamm_fehlt = zustand.stamm_fehlt;
inline std::uint8_t& oeffnungsmodus = zustand.oeffnungsmodus;
inline ShortString<164>& fenster_titel = zustand.fenster_titel;
inline StammSatz& stamm_satz = zustand.stamm_satz;
inline std::uint8_t& tab_ebene = zustand.tab_ebene;
inline bool& tab_gewaehlt = zustand.tab_gewaehlt;
inline bool& tab_korrespondenz = zustand.tab_korrespondenz;
inline bool& tab_extra = zustand.tab_extra;
inline ShortString<20>& tab_extra_text = zustand.tab_extra_text;
inline bool& tab_tilde = zustand.tab_tilde;
inline Routine& tab_db_proc = zustand.tab_db_proc;
inline Routine& tab_mail_proc = zustand.tab_mail_proc;
inline Routine& tab_zeilen_proc = zustand.tab_zeilen_proc;
inline bool& tab_zeilen_aktion = zustand.tab_zeilen_aktion;
inline Routine& tab_loesch_proc = zustand.tab_loesch_proc;

// Gives every variable above its value at process start: zero values, ende_proc and
// the routine settings leer_proc, oeffnungsmodus 2, the master record all zeros.
void anfangszustand();

}  // namespace weiherix
