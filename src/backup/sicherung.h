// The state that the save and restore runs, the drive selection and the set choice share:
// one run at a time.
#pragma once

#include <cstdint>

#include "formats/sicherung.h"
#include "platform/drives/files.h"
#include "text/short_string.h"

namespace weiherix {

extern bool sich_modus;       // true = save, false = restore
extern char sich_lw;          // the backup drive letter
extern bool ohne_abbruch;     // the drive probe's notes offer no cancel
extern ShortString<80> sich_name;
extern std::int32_t sich_nr;  // the set chosen for a restore
extern formats::Tsichkopf sich_kopf;
// The set data file: written by a save, opened by the set choice and read by the restore.
extern platform::RecordFile satz_datei;

}  // namespace weiherix
