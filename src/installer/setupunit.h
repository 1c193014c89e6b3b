// The setup's main window and what happens before it: the guard against running beside
// the application, its sibling tools or a second copy of the setup, the scan for earlier
// installations, and the installation run started by OK.
#pragma once

#include <cstdint>
#include <string>

#include "common/laufwerkwahl.h"
#include "text/short_string.h"
#include "ui/form.h"

namespace weiherix {

// The message that tells the user the installation is finished.
inline constexpr std::uint16_t kErfolgsmeldung = 32;
// In its place, the head of the list of documents and set files that were not copied.
inline constexpr std::uint16_t kNichtKopiertMeldung = 33;

// The setup's own values in one record with their start values, so that
// setup_anfangszustand can leave none out.
struct Setupzustand {
  // The folder the setup was started from, with a backslash appended; empty when the
  // folder has no name the program can write. Never cut: the medium's files are read by
  // names built from it.
  std::string setup_pfad;
  // Drives holding an earlier installation, in letter order: entries 1 to inst_anz.
  Laufwerksliste inst_lws{};
  std::uint8_t inst_anz = 0;
  std::uint8_t inst_wahl = 0;  // the entry chosen in the drive dialog; 0 = none

  bool operator==(const Setupzustand&) const = default;
};
extern Setupzustand setupzustand;
inline std::string& setup_pfad = setupzustand.setup_pfad;
inline Laufwerksliste& inst_lws = setupzustand.inst_lws;
inline std::uint8_t& inst_anz = setupzustand.inst_anz;
inline std::uint8_t& inst_wahl = setupzustand.inst_wahl;

void installationen_suchen();

// As at process start: no setup folder, no installation found or chosen.
void setup_anfangszustand();

// The guard: when the application, a sibling tool or another setup runs, it says so and
// ends the process with exit code 0.
void einzelstart_pruefen();

class Tsetupfrm : public ui::Form {
 public:
  Tsetupfrm();

  ui::Label Label2;
  ui::Edit Edit1;
  ui::Label Label3;
  ui::Label Label3a;
  ui::Picture Image1;
  ui::Label Label1;
  ui::Label Label5;
  ui::Button k_ok;
  ui::Button k_esc;

  void FormActivate();
  void k_okClick();
  void k_escClick();
};

extern Tsetupfrm* setupfrm;

// The whole program: the guard, the application title, the main window until it closes.
// Returns the exit code.
int setup_ausfuehren();

}  // namespace weiherix
