// The state that the save and restore runs, the drive selection and the set choice share:
// one run at a time.
#pragma once

#include <cstdint>

#include "formats/sicherung.h"
#include "platform/drives/files.h"
#include "text/short_string.h"

namespace weiherix {

// One record with the start values, so that sicherung_anfangszustand can leave none out.
struct Sicherungszustand {
  bool sich_modus = false;    // true = save, false = restore
  char sich_lw = 'C';         // the backup drive letter
  bool ohne_abbruch = false;  // the drive probe's notes offer no cancel
  ShortString<80> sich_name;
  std::int32_t sich_nr = 0;  // the set chosen for a restore
  formats::Tsichkopf sich_kopf;

  bool operator==(const Sicherungszustand&) const = default;
};
extern Sicherungszustand sicherungszustand;
inline bool& sich_modus = sicherungszustand.sich_modus;
inline char& sich_lw = sicherungszustand.sich_lw;
inline bool& ohne_abbruch = sicherungszustand.ohne_abbruch;
inline ShortString<80>& sich_name = sicherungszustand.sich_name;
inline std::int32_t& sich_nr = sicherungszustand.sich_nr;
inline formats::Tsichkopf& sich_kopf = sicherungszustand.sich_kopf;

// The set data file: written by a save, opened by the set choice and read by the restore.
extern platform::RecordFile satz_datei;

}  // namespace weiherix
