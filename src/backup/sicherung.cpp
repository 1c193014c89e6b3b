/*
 * Gives the shared backup state its start values: restore, drive C, cancel offered.
 */
#include "backup/sicherung.h"

namespace weiherix {

bool sich_modus = false;
char sich_lw = 'C';
bool ohne_abbruch = false;
ShortString<80> sich_name;
std::int32_t sich_nr = 0;
formats::Tsichkopf sich_kopf;
platform::RecordFile satz_datei;

}  // namespace weiherix
