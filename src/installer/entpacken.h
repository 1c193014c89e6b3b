// The unpacker: writes every file of the installation archive to the target drive, starts
// the shared routines after the first one (the message texts), then copies the documents
// and the initial data set that lie beside the setup.
#pragma once

#include <string>
#include <vector>

namespace weiherix {

// A document or file of the initial set that the run did not put in place, and why.
struct NichtKopiert {
  std::string datei;  // its name on the medium
  std::string grund;  // a German sentence for the closing message
};

// What the copies after the archive left for the end of the run. They never stop it: a
// document or set file that could not be copied is named at the end, in place of the
// message of a finished installation.
struct Entpackt {
  std::vector<NichtKopiert> nicht_kopiert;  // in the order of the copies
  // The initial set differs from the checksum list: no restore may read it.
  bool anfangssatz_beschaedigt = false;
};

// lauf_ok afterwards: every file of the archive was written; otherwise the reason has
// been shown already. The documents and the initial set, copied after the archive, are
// in the backup folder on C or named in the result.
Entpackt entpacken();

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
