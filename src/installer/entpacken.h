// The unpacker: writes every file of the installation archive to the target drive, starts
// the shared routines after the first one (the message texts), then copies the documents
// and the initial data set that lie beside the setup.
#pragma once

#include <string>

namespace weiherix {

// lauf_ok afterwards: every file of the archive was written and the initial data set,
// when the medium has one, lies complete in the backup folder on C. Otherwise the reason
// has been shown already.
void entpacken();

// Empty when the medium's files can be read by their names from setup_pfad; otherwise
// the message that says why the setup cannot install from this folder.
std::string setup_ordner_problem();

// Copies `quelle` to `ziel` in pieces of 128 KiB; true when `ziel` holds the whole
// file afterwards, also when both name the same file (then nothing is written). The free
// space is checked on the drive of `ziel`. A copy that fails once `ziel` was created
// removes it again. io_fehler afterwards: 0, the code of the failed open or create, or
// 101 when the target drive lacks the space or took fewer bytes.
bool datei_kopieren(const std::string& quelle, const std::string& ziel);

}  // namespace weiherix
