/*
 * Defines the variables through which the shared routines and windows pass settings, results and
 * answers, and puts them back to their starting values on request. Those values stand twice, at
 * the definitions and in anfangszustand, and the two must agree, so a new variable belongs in
 * both.
 */
#include "common/zustand.h"

#include "common/signale.h"

namespace weiherix {

ShortString<2> app_lw;
bool lauf_ok = false;
std::int32_t io_fehler = 0;
std::uint8_t taste = 0;
bool frage_ja = false;
ShortString<50> fehler_param;
// Holds 80 characters, as many as meldtext inserts for "$$$".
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
std::uint8_t oeffnungsmodus = 2;
ShortString<164> fenster_titel;
StammSatz stamm_satz;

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
// leer_proc rather than null, because programm_ende calls it without a test. programm_start leaves
// it alone, so a routine installed earlier survives the start.
Routine tab_loesch_proc = leer_proc;

// Resets these variables only: a loaded text file stays open. A routine in tab_loesch_proc is lost
// and has to be installed again afterwards.
void anfangszustand() {
  app_lw = ShortString<2>();
  lauf_ok = false;
  io_fehler = 0;
  taste = 0;
  frage_ja = false;
  fehler_param = ShortString<50>();
  frage_param = ShortString<80>();
  hilfe_param = ShortString<50>();
  hinweis_param = ShortString<50>();
  beschrift_param = ShortString<50>();
  hilfe_nr = 0;
  sanduhr_an = false;
  textfehler_melden = false;
  ende_proc = leer_proc;
  sicherung_abgebrochen = false;
  stamm_fehlt = false;
  oeffnungsmodus = 2;
  fenster_titel = ShortString<164>();
  stamm_satz = StammSatz();
  tab_ebene = 0;
  tab_gewaehlt = false;
  tab_korrespondenz = false;
  tab_extra = false;
  tab_extra_text = ShortString<20>();
  tab_tilde = false;
  tab_db_proc = leer_proc;
  tab_mail_proc = leer_proc;
  tab_zeilen_proc = leer_proc;
  tab_zeilen_aktion = false;
  tab_loesch_proc = leer_proc;
}

}  // namespace weiherix
