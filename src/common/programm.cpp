/*
 * Prepares the shared variables for a run and closes the run down again. programm_start goes
 * through its tests in order and leaves at the first that fails with lauf_ok still false; it
 * returns nothing, so its caller has to look at lauf_ok. programm_ende removes the scratch files,
 * shows the end picture and does not return.
 */
#include "common/programm.h"

#include "common/dialoge.h"
#include "common/endebild.h"
#include "common/meldtext.h"
#include "common/signale.h"
#include "formats/medium.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

void programm_start(Routine schluss) {
  ende_proc = schluss;
  lauf_ok = false;
  // Keeps the drive alone, "C:" out of "C:\WWEIHERIXD".
  app_lw = platform::current_directory().substr(0, 2);

  std::vector<platform::DirEntry> gefunden;
  io_fehler = platform::find_entries(app_lw + formats::kProgrammOrdner, platform::attr::kDirectory,
                                     gefunden);
  if (io_fehler != 0) {
    ui::message_box("Ordner \\WWEIHERIXD gelöscht oder in einen Unterordner verschoben."_cp);
    return;
  }
  if (!textindex_laden(formats::kTextOrdner)) {
    ui::message_box("DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch."_cp);
    return;
  }

  fehler_param.clear();
  frage_param.clear();
  hilfe_param.clear();
  hinweis_param.clear();
  hilfe_nr = 0;
  sanduhr_an = false;
  tab_tilde = false;
  tab_db_proc = leer_proc;
  tab_korrespondenz = true;
  tab_mail_proc = leer_proc;
  tab_zeilen_proc = leer_proc;
  tab_zeilen_aktion = false;
  tab_gewaehlt = false;
  tab_ebene = 0;
  tab_extra = false;
  tab_extra_text.clear();
  textfehler_melden = true;

  // A drive that cannot tell its free space counts as full.
  const std::int64_t frei = platform::free_bytes(0);
  // 15000000 free bytes pass, 14999999 do not. The notice needs the text index and the defaults
  // set above.
  if (frei < kMindestFrei) {
    hinweis_param = zahl_text(15, 0);
    hinweis_zeigen(9601, 0, false);
    return;
  }
  lauf_ok = true;
  sicherung_abgebrochen = false;
  stamm_fehlt = false;
  taste = 0;
}

void druckdateien_loeschen() {
  const std::string name = app_lw + "\\WWEIHERIXD\\ddd";
  if (platform::file_exists(name)) platform::delete_file(name);
  // The result is dropped, so a failed deletion does not hold up the ending.
  platform::io_result();
}

void programm_ende(std::string_view titel) {
  tab_loesch_proc();
  druckdateien_loeschen();

  {
    // The inner block destroys the window before end_process, which does not come back to run
    // destructors here.
    Tendebildfrm endebild;
    endebild.color = ui::colors::kNavy;
    endebild.Label1.set_text(beschriftung(9610));
    endebild.set_caption(titel.substr(0, 80));
    endebild.show_modal();
  }
  platform::end_process(0);
}

}  // namespace weiherix
