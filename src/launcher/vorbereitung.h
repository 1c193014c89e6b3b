// The launcher's run: its window "WEIHERIX-Setup wird vorbereitet …" unpacks the bundle
// into a folder of its own below the user's temporary folder, with a progress bar and a
// cancel button; then setup.exe runs from there, and the folder goes when it has ended,
// whatever the way the run ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/form.h"

namespace launcher {

// What the run takes from the system; the program uses system_umgebung(), a test its own.
// Paths are UTF-8, as platform/temp_run.h takes them.
struct Umgebung {
  std::string temp;  // the user's temporary folder; empty when there is none
  std::function<std::optional<std::uint64_t>(const std::string&)> freier_platz;
  // Runs the program with `ordner` as its current folder and waits for its end; false when
  // it could not be started or waited for.
  std::function<bool(const std::string& programm, const std::string& ordner, int& exit_code)>
      starte;
};
Umgebung system_umgebung();

// Exit codes of a run that started no setup; otherwise the run ends with the setup's.
inline constexpr int kExitFehler = 1;
inline constexpr int kExitAbgebrochen = 2;

// The folders the run makes below the temporary folder: this, then a number.
inline constexpr std::string_view kOrdnerPraefix = "WEIHERIX-Setup-";

// Unpacks the bundle in the file `bundle` and runs its setup.exe.
int vorbereiten_und_starten(const std::string& bundle, const Umgebung& umgebung);

class Tvorbereitungfrm : public ui::Form {
 public:
  Tvorbereitungfrm(const std::string& bundle, const Umgebung& umgebung);

  ui::Label Label1;
  ui::ProgressBar ProgressBar1;
  ui::Button k_abbrechen;
  ui::Timer Timer1;

  // The folder it made (empty: none), and whether everything is unpacked and checked there.
  const std::string& ordner() const { return ordner_; }
  bool bereit() const { return bereit_; }
  // The exit code of a run that is not ready: a fault, or the user's cancel.
  int exit_code() const { return exit_code_; }

 private:
  void FormActivate();
  void Timer1Timer();
  // Unpacks into a new folder; a fault is said in a message box, and false.
  bool entpacken();
  bool neuer_ordner();
  // Says what went wrong; false.
  bool fehler(std::string_view text);

  const std::string& bundle_;
  const Umgebung& umgebung_;
  std::string ordner_;
  bool bereit_ = false;
  int exit_code_ = kExitAbgebrochen;
};

}  // namespace launcher
