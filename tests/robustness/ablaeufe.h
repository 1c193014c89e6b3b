// The setup's whole flows as the fault matrix and the interruption tests run them again
// and again: each prepares its drives from nothing, runs with the robot giving every
// dialog its default answer, and judges the result by invariants, never by the words of
// a message.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fault_drives.h"
#include "support/system_test.h"

namespace robustheit {

using fault_drives::FileOp;

// Every file of the drives: "D/WWEIHERIXD/TEICH/STAMM.DAT" (host names, drive letter
// first) to its bytes; a folder maps to "/".
using Abbild = std::map<std::string, std::string>;

// What a run showed and how it ended.
struct Lauf {
  std::vector<std::string> titel;   // captions of the program's own messages and questions
  std::vector<std::string> boxen;   // plain message boxes
  bool erfolg = false;              // a success message of the flow was shown
  bool gestoppt = false;            // the run was stopped as by a kill
  std::string robot_fehler;         // the robot found no way on (a hang)
  std::vector<std::string> offen;   // files still open when the run was over
};

// The one failed operation of a run of the matrix.
struct Fehler {
  FileOp op;
  std::string pfad;  // as recorded
  int nth = 0;       // the how-manieth operation of its kind on a path containing pfad
  int code = 0;
};

class Ablauf;

// A fixture that owns the drives (host folders below a fresh temporary folder).
class Umgebung : public support::SystemTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // Maps the drive onto its host folder (made when missing); returns that folder.
  std::string laufwerk(char lw);
  // Maps the drives anew onto empty host folders.
  void leere_laufwerke(const std::string& buchstaben);
  // As after the end of the process: every piece of state reset, the drives mapped again
  // onto the host folders as they are.
  void prozess_neu(const std::string& buchstaben);
  // The whole content of the mapped drives.
  Abbild abbild(const std::string& buchstaben);
  // The built demo medium (made once per test process), copied into the folder.
  void demo_medium_nach(const std::string& host_ordner);
  // Runs `ablauf` with the fault `fehler` (or none), recording its operations when asked,
  // stopped at its file operation `halt` (0: not stopped).
  Lauf laufen(Ablauf& ablauf, const std::optional<Fehler>& fehler, bool aufzeichnen,
              int halt = 0);
  // Runs `ablauf` to its nth file operation, where it stops as if the process were killed.
  Lauf bis_zum_halt(Ablauf& ablauf, int nth);

 private:
  // Thousands of runs create and remove their files: in memory where the host has room.
  std::string wurzel_;
};

// The text of a failure of an invariant, or empty.
using Befund = std::string;

class Ablauf {
 public:
  virtual ~Ablauf() = default;
  virtual std::string name() const = 0;
  // The drives it uses.
  virtual std::string laufwerke() const = 0;
  // Puts the drives into the state before the flow.
  virtual void vorbereiten(Umgebung& u) = 0;
  // What a process that starts the flow again does before it: the current folder.
  virtual void neu_starten(Umgebung& u) = 0;
  // Runs the flow itself.
  virtual void starten(Umgebung& u) = 0;
  // The caption ending of the success message: "(32)", "(9410)", "(9415)".
  virtual std::string erfolgsnummer() const = 0;
  // The result of a run without faults as it must be; checked against the sources.
  virtual Befund ergebnis_pruefen(Umgebung& u, const Abbild& nachher) = 0;
  // What a run that did not succeed must leave: nothing lost, nothing touched outside
  // its folders, no master file beside an incomplete restore.
  virtual Befund rest_pruefen(Umgebung& u, const Abbild& vorher, const Abbild& nachher) = 0;
  // True when the fault is one the flow passes over on purpose; `grund` says why.
  virtual bool uebergangen(const Fehler& f, std::string& grund) const {
    (void)f;
    (void)grund;
    return false;
  }
  // Files of the result that such a passed-over fault may leave missing.
  virtual std::vector<std::string> darf_fehlen(const Fehler& f) const {
    (void)f;
    return {};
  }
};

// The flows: the demo installation onto an empty drive D (with the restore of set 0),
// the installation over data of version 3.6 (with the conversion), a save, and a restore
// from a folder of two sets.
std::unique_ptr<Ablauf> demo_installation();
std::unique_ptr<Ablauf> installation_ueber_36();
std::unique_ptr<Ablauf> sicherung();
std::unique_ptr<Ablauf> einlesen_aus_zwei_saetzen();

// Whether the flow passes over the fault on purpose (with its reason), and which files of
// its result such a fault may leave missing or different.
bool uebergangen(const Ablauf& a, const Fehler& f, std::string& grund);
std::vector<std::string> darf_fehlen(const Ablauf& a, const Fehler& f);

// The codes an operation of this kind can really give; none for kinds the matrix leaves.
std::vector<int> moegliche_codes(FileOp op);
const char* art_name(FileOp op);

// The differences between two images, each as one short line, at most `hoechstens`.
std::vector<std::string> unterschiede(const Abbild& a, const Abbild& b,
                                      std::size_t hoechstens = 8);

}  // namespace robustheit
