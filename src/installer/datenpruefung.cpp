#include "installer/datenpruefung.h"

#include <string_view>

#include "backup/datensicher.h"
#include "common/dialoge.h"
#include "common/zustand.h"
#include "formats/stamm.h"
#include "installer/umsetzrout.h"
#include "platform/drives/files.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

bool stamm_oeffnen() {
  platform::io_result();
  platform::RecordFile stamm;
  stamm.open(formats::kStammDatei, formats::kStammSatzLaenge, oeffnungsmodus);
  io_fehler = platform::io_result();
  return io_fehler == 0;
}

// Only a data folder without a master data file gets the initial set. One that is there
// but cannot be opened (in use, refused, unreadable) holds the user's data: a restore
// would overwrite them.
bool stamm_fehlt_wirklich() {
  const bool fehlt = (io_fehler == platform::code::kFileNotFound ||
                      io_fehler == platform::code::kPathNotFound) &&
                     !platform::file_exists(formats::kStammDatei);
  platform::io_result();
  return fehlt;
}
}  // namespace

void daten_pruefen(bool anfangssatz_beschaedigt) {
  if (!stamm_oeffnen()) {
    if (!stamm_fehlt_wirklich()) {
      ui::message_box(std::string("Die Stammdatei "_cp) + std::string(formats::kStammDatei) +
                      std::string(" kann nicht geöffnet werden (Fehler "_cp) +
                      std::to_string(io_fehler) +
                      std::string("). Die Daten wurden nicht geprüft; bitte starten Sie das "
                                  "Setup noch einmal."_cp));
      lauf_ok = false;
      return;
    }
    // Data restored from a damaged set would pass for the medium's own; the run's closing
    // message names the set.
    if (anfangssatz_beschaedigt) {
      lauf_ok = false;
      return;
    }
    // The restore brings other data: a journal of an earlier conversion is not theirs.
    umsetzprotokoll_entfernen();
    stamm_fehlt = true;
    datensicherung(2300, false, false, 'C');
    if (!lauf_ok) return;
    // The restore succeeded but brought no master data file: nothing to check.
    if (!stamm_oeffnen()) return;
  }
  platform::RecordFile stamm;
  platform::io_result();
  stamm.open(formats::kStammDatei, formats::kStammSatzLaenge, oeffnungsmodus);
  io_pruefen(1);
  stamm.read(stamm_satz.bytes.data());
  stamm.close();
  platform::io_result();
  lauf_ok = true;
  if (stamm_satz.version() < formats::kDatenVersion) {
    Tumsetzroutfrm umsetzen;
    umsetzen.show_modal();
  } else {
    // Stopped after the stamp and before the journal was removed: it is done with.
    umsetzprotokoll_entfernen();
  }
}

}  // namespace weiherix
