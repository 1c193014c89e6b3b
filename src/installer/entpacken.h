// The unpacker: writes every file of the installation archive to the target drive, starts
// the shared routines after the first one (the message texts), then copies the documents
// and the initial data set that lie beside the setup.
#pragma once

#include "text/short_string.h"

namespace weiherix {

// lauf_ok afterwards: every file of the archive was written. Otherwise the reason has
// been shown already.
void entpacken();

// Copies `quelle` to `ziel` (first 80 characters of each) in pieces of 4096 bytes; false
// when it could not be done completely, also when the current drive lacks the space.
bool datei_kopieren(ShortString<80> quelle, ShortString<80> ziel);

}  // namespace weiherix
