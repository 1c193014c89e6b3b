// Saving all data files into a numbered set on the backup drive, and reading a set back.
// The run window starts the run by its own timer and closes when the run has reported its
// outcome; lauf_ok tells the caller whether it completed.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/sicherung.h"
#include "ui/form.h"

namespace weiherix {

class Tdatensicherfrm : public ui::Form {
 public:
  Tdatensicherfrm();

  ui::Label Label4;
  ui::Label Label1;
  ui::ProgressBar ProgressBar1;
  ui::Label Label2;
  ui::Timer Timer1;

 private:
  void FormActivate();
  void Timer1Timer();
};

extern Tdatensicherfrm* datensicherfrm;

// Runs a save (`sicherung`) or a restore on drive `laufwerk` in the run window titled by
// heading text `titel_nr`. Returns true when the run did not complete.
bool datensicherung(std::uint16_t titel_nr, bool sicherung, bool ohne_abbruch, char laufwerk);

void sichern();
void einlesen();
// Called once per record processed, and with `fertig` at a successful end.
void fortschritt(bool fertig);
// Finds the sets on the backup drive, lets the user choose one and opens it. taste = 27
// afterwards: no set can be read.
void satz_waehlen();

// The run's own values: its counters, the counter record, and the chosen set as the set
// choice found it, in one record with their start values.
struct Sicherungslauf {
  std::int64_t saetze_fertig = 0;
  std::int32_t teiler = 1;
  std::int32_t prozent = -1;
  std::uint32_t zuletzt_gezeigt = 0;  // tick count of the last processing of messages
  formats::Tsichstand stand;
  std::vector<std::uint8_t> kopf_datei;  // the chosen set's header file
  std::uint64_t daten_bytes = 0;         // and the length of its data file

  bool operator==(const Sicherungslauf&) const = default;
};
extern Sicherungslauf sicherungslauf;

// As at process start: the shared backup state, the backup drives found and the run's
// values, with the set data file closed.
void sicherung_anfangszustand();

}  // namespace weiherix
