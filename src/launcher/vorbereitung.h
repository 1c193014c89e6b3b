// The launcher's run: its window "WEIHERIX-Setup wird vorbereitet …" unpacks the bundle
// into a folder of its own below the user's temporary folder (or the shared folder, where
// the temporary one has no path the setup can read), with a progress bar and a cancel
// button; then setup.exe runs from there, and the folder goes when it has ended, whatever
// the way the run ends. A folder that a run killed earlier left behind goes when the next
// run starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/temp_run/temp_run.h"
#include "ui/form.h"

namespace launcher {

// What the run takes from the system; the program uses system_umgebung(), a test its own.
// Paths are UTF-8, as platform/temp_run.h takes them.
struct Umgebung {
  std::string temp;  // the user's temporary folder; empty when there is none
  // Where the run makes its folder when the temporary folder has no path in code page 1252;
  // empty when there is none.
  std::string ausweichordner;
  std::function<std::optional<std::uint64_t>(const std::string&)> freier_platz;
  // The short form of an existing path, as platform/temp_run.h gives it.
  std::function<std::string(const std::string&)> kurzer_pfad;
  // Starts the program with `ordner` as its current folder; it holds `sperre` too until it
  // ends. False when it could not be started.
  std::function<bool(const std::string& programm, const std::string& ordner,
                     const platform::temp_run::LockFile& sperre)>
      starte;
  // Waits for the end of the program started; false when it cannot be waited for.
  std::function<bool(int& exit_code)> warte;
};
Umgebung system_umgebung();

// Exit codes of a run that started no setup; otherwise the run ends with the setup's.
inline constexpr int kExitFehler = 1;
inline constexpr int kExitAbgebrochen = 2;

// The folders the run makes: this, then a number; beside each its lock, the folder's name
// and this.
inline constexpr std::string_view kOrdnerPraefix = "WEIHERIX-Setup-";
inline constexpr std::string_view kSperrEndung = ".lock";

// Unpacks the bundle in the file `bundle` and runs its setup.exe.
int vorbereiten_und_starten(const std::string& bundle, const Umgebung& umgebung);

class Tvorbereitungfrm : public ui::Form {
 public:
  Tvorbereitungfrm(const std::string& bundle, const Umgebung& umgebung);
  // Removes the folder and its lock: the folder goes with the window, however the run ends.
  ~Tvorbereitungfrm() override;

  ui::Label Label1;
  ui::ProgressBar ProgressBar1;
  ui::Button k_abbrechen;
  ui::Timer Timer1;

  // The folder it made (empty: none), whether everything is unpacked and checked there,
  // and whether the setup was started from there, while the window still showed.
  const std::string& ordner() const { return ordner_; }
  bool bereit() const { return bereit_; }
  bool gestartet() const { return gestartet_; }
  // The exit code of a run that is not ready: a fault, or the user's cancel.
  int exit_code() const { return exit_code_; }

 private:
  void FormActivate();
  void Timer1Timer();
  // Unpacks into a new folder; a fault is said in a message box, and false.
  bool entpacken();
  // The folder in which the run makes its own, whose path the setup can read.
  std::optional<std::string> basis() const;
  // A new folder of the run in `basis`, with its lock held.
  bool neuer_ordner(const std::string& basis);
  // Says what went wrong; false.
  bool fehler(std::string_view text);

  const std::string& bundle_;
  const Umgebung& umgebung_;
  std::string ordner_;
  platform::temp_run::LockFile sperre_;
  bool bereit_ = false;
  bool gestartet_ = false;
  int exit_code_ = kExitAbgebrochen;
};

}  // namespace launcher
