#include "launcher/vorbereitung.h"

#include <memory>
#include <string>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"
#include "platform/temp_run/temp_run.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace launcher {

namespace run = platform::temp_run;
using namespace cp1252::literals;

namespace {

constexpr std::string_view kTitel = "WEIHERIX-Setup";
constexpr std::string_view kBeschaedigt =
    "Die Datei ist unvollständig oder beschädigt. Bitte laden Sie sie erneut herunter."_cp;
constexpr std::string_view kKeinTemp =
    "Es gibt keinen Ordner für temporäre Dateien, in den das Installationsprogramm entpackt "
    "werden könnte."_cp;
constexpr std::string_view kKeinOrdner =
    "Im Ordner für temporäre Dateien konnte kein Ordner für das Installationsprogramm "
    "angelegt werden."_cp;
constexpr std::string_view kSchreibfehler =
    "Die Dateien des Installationsprogramms konnten nicht in den Ordner für temporäre "
    "Dateien geschrieben werden."_cp;
constexpr std::string_view kNichtGestartet =
    "Das Installationsprogramm konnte nicht gestartet werden."_cp;

// A new folder is tried under so many numbers before the run gives up.
constexpr int kOrdnerVersuche = 1000;
// How long the wait for the setup's end lets the program's messages wait.
constexpr std::uint32_t kAntwortzeitMs = 50;
constexpr std::uint64_t kMB = 1024 * 1024;

// Every message of the launcher says why it cannot go on.
void melde(std::string_view text) { ui::message_box(text, kTitel, ui::MessageIcon::error); }

// Whole MB, rounded up by a remainder, not by an addition that could wrap round.
std::string platz_meldung(std::uint64_t noetig, std::uint64_t frei) {
  return std::string(
             "Im Ordner für temporäre Dateien ist zu wenig Platz frei: zum Entpacken "
             "werden "_cp) +
         std::to_string(noetig / kMB + (noetig % kMB != 0 ? 1 : 0)) + " MB gebraucht, frei sind " +
         std::to_string(frei / kMB) +
         std::string(
             " MB. Bitte schaffen Sie Platz und starten "
             "Sie das Programm erneut."_cp);
}

// The bundle's own file, read at any offset.
formats::ReadAt leser(run::InputFile& datei) {
  return [&datei](std::uint64_t offset, std::span<std::uint8_t> out) {
    return datei.read_at(offset, out);
  };
}

// Files of the bundle written into the run's folder, each closed as it ends.
class Dateien {
 public:
  explicit Dateien(const std::string& ordner) : ordner_(ordner) {}

  formats::Ziel ziel() {
    return {[this](const formats::BundleEintrag& e) {
              datei_ = std::make_unique<run::OutputFile>();
              return datei_->create(run::join(ordner_, cp1252::to_utf8(e.name)));
            },
            [this](std::span<const std::uint8_t> stueck) { return datei_->write(stueck); },
            [this] {
              const bool ok = datei_->finish();
              datei_.reset();
              return ok;
            }};
  }

 private:
  std::string ordner_;
  std::unique_ptr<run::OutputFile> datei_;  // the file being written
};

// The one setup that a launcher starts.
run::ChildProgram& setup_programm() {
  static run::ChildProgram setup;
  return setup;
}

bool setup_starten(const std::string& programm, const std::string& ordner,
                   const run::LockFile& sperre) {
  return setup_programm().start(programm, ordner, sperre);
}

// Waits for the setup's end and meanwhile answers the messages the system sends the
// program, so that it never looks hung to the system.
bool setup_abwarten(int& exit_code) {
  for (bool beendet = false; !beendet;) {
    if (!setup_programm().wait(kAntwortzeitMs, beendet, exit_code)) return false;
    ui::process_pending_messages();
  }
  return true;
}

// Whether the setup can read the path: it reads its folder in code page 1252.
bool lesbar(const std::string& pfad) { return cp1252::from_utf8(pfad).has_value(); }

std::string ordnername(int nummer) { return std::string(kOrdnerPraefix) + std::to_string(nummer); }
std::string sperrname(int nummer) { return ordnername(nummer) + std::string(kSperrEndung); }

// The folder's number when `name` is the name of a run's lock exactly as the run makes
// it ("WEIHERIX-Setup-12.lock"), else nothing.
std::optional<int> sperrnummer(std::string_view name) {
  if (!name.starts_with(kOrdnerPraefix) || !name.ends_with(kSperrEndung)) return std::nullopt;
  const std::string_view ziffern =
      name.substr(kOrdnerPraefix.size(), name.size() - kOrdnerPraefix.size() - kSperrEndung.size());
  int nummer = 0;
  for (char c : ziffern) {
    if (c < '0' || c > '9' || nummer > kOrdnerVersuche) return std::nullopt;
    nummer = nummer * 10 + (c - '0');
  }
  if (nummer < 1 || nummer > kOrdnerVersuche || sperrname(nummer) != name) return std::nullopt;
  return nummer;
}

// Removes from `basis` what runs that no longer run left there (a launcher killed, and
// the setup it had started ended since): each folder whose lock no one holds, then the
// lock. A run holds its lock, and hands it to its setup, for as long as either runs. A
// folder that has no lock beside it is not taken for one left behind: it may be a run's
// that has made its folder and not yet its lock. Links are removed, never followed.
void alte_ordner_entfernen(const std::string& basis) {
  for (const std::string& name : run::entry_names(basis)) {
    const std::optional<int> nummer = sperrnummer(name);
    if (!nummer) continue;
    run::LockFile sperre;
    if (!sperre.take_over(run::join(basis, name))) continue;
    // A folder that cannot be removed whole keeps its lock, for the next run to try again.
    if (run::remove_all(run::join(basis, ordnername(*nummer)))) sperre.remove();
  }
}

}  // namespace

Umgebung system_umgebung() {
  Umgebung u;
  u.temp = run::temp_folder().value_or(std::string());
  u.ausweichordner = run::shared_folder().value_or(std::string());
  u.freier_platz = run::free_bytes;
  u.kurzer_pfad = run::short_path;
  u.starte = setup_starten;
  u.warte = setup_abwarten;
  return u;
}

Tvorbereitungfrm::Tvorbereitungfrm(const std::string& bundle, const Umgebung& umgebung)
    : ui::Form("vorbereitungfrm", kTitel, 380, 124),
      Label1(*this, "Label1", {16, 16, 348, 18}, "WEIHERIX-Setup wird vorbereitet …"_cp),
      ProgressBar1(*this, "ProgressBar1", {16, 42, 348, 22}),
      k_abbrechen(*this, "k_abbrechen", {133, 80, 113, 30}, ui::Button::Kind::cancel, "Abbrechen"),
      Timer1(*this, 0, false),
      bundle_(bundle),
      umgebung_(umgebung) {
  font = font.with_face("Arial").with_pixels(13);
  Label1.set_font(font);
  k_abbrechen.is_cancel = true;
  on_activate = [this] { FormActivate(); };
  Timer1.on_timer = [this] { Timer1Timer(); };
}

Tvorbereitungfrm::~Tvorbereitungfrm() {
  if (!ordner_.empty() && run::remove_all(ordner_)) sperre_.remove();
}

void Tvorbereitungfrm::FormActivate() { Timer1.set_enabled(true); }

// The work runs as soon as the window shows and has handled its messages (the timer of
// interval 0 waits for no clock); a cancel or a closed window ends it at the next piece,
// and the run's result closes the window. The setup starts while the window still shows:
// Windows lets only the program in the foreground give the foreground to another, and
// the window's end takes the foreground from this one, so that a setup started afterwards
// would open behind the window that was in front before the launcher's (the browser's).
void Tvorbereitungfrm::Timer1Timer() {
  Timer1.set_enabled(false);
  bereit_ = entpacken() && modal_result() == ui::ModalResult::none;
  if (bereit_) {
    gestartet_ = umgebung_.starte(run::join(ordner_, formats::kSetupProgramm), ordner_, sperre_);
  }
  set_modal_result(bereit_ ? ui::ModalResult::ok : ui::ModalResult::cancel);
}

bool Tvorbereitungfrm::fehler(std::string_view text) {
  exit_code_ = kExitFehler;
  melde(text);
  return false;
}

// The temporary folder by its short path when that is in code page 1252 (the long one may
// be in any script). Windows keeps no other short name for a name that is valid as 8.3 in
// the OEM code page ("Иван" on Russian Windows), and none at all on a volume with short
// names switched off: then the shared folder, where the run's folder is the user's alone.
std::optional<std::string> Tvorbereitungfrm::basis() const {
  const std::string kurz = umgebung_.kurzer_pfad(umgebung_.temp);
  if (lesbar(kurz)) return kurz;
  if (!umgebung_.ausweichordner.empty() && lesbar(umgebung_.ausweichordner)) {
    return umgebung_.ausweichordner;
  }
  return std::nullopt;
}

// The lock comes after the folder: a run killed between the two leaves an empty folder,
// which stays, and never a lock beside a folder that is not its own, which a later run
// would remove.
bool Tvorbereitungfrm::neuer_ordner(const std::string& basis) {
  for (int nummer = 1; nummer <= kOrdnerVersuche; ++nummer) {
    const std::string ordner = run::join(basis, ordnername(nummer));
    bool gemacht = false;
    if (!run::create_new_folder(ordner, gemacht)) return false;
    if (!gemacht) continue;
    if (!sperre_.create(run::join(basis, sperrname(nummer)))) {
      run::remove_all(ordner);  // another run's lock of that name
      continue;
    }
    // A run that took over a lock of that name left behind may have removed the new folder
    // before this one held the lock: then it is made again.
    if (!run::create_new_folder(ordner, gemacht)) {
      sperre_.remove();
      return false;
    }
    ordner_ = ordner;
    return true;
  }
  return false;
}

bool Tvorbereitungfrm::entpacken() {
  run::InputFile datei;
  formats::BundleLage lage;
  const formats::ReadAt lies = leser(datei);
  if (!datei.open(bundle_) || formats::check_bundle(datei.size(), lies, lage)) {
    return fehler(kBeschaedigt);
  }
  const std::optional<std::string> basis = umgebung_.temp.empty() ? std::nullopt : this->basis();
  if (!basis) {
    return fehler(kKeinTemp);
  }
  alte_ordner_entfernen(*basis);
  const std::uint64_t noetig = formats::benoetigte_bytes(lage);
  const std::optional<std::uint64_t> frei = umgebung_.freier_platz(*basis);
  if (frei && *frei < noetig) {
    return fehler(platz_meldung(noetig, *frei));
  }
  if (!neuer_ordner(*basis)) {
    return fehler(kKeinOrdner);
  }
  Dateien dateien(ordner_);
  const formats::Ergebnis ergebnis =
      formats::entpacke(lage, lies, dateien.ziel(), [&](std::uint64_t fertig) {
        ProgressBar1.set_position(noetig == 0 ? 100 : static_cast<int>(fertig * 100 / noetig));
        ui::process_pending_messages();
        return modal_result() == ui::ModalResult::none;
      });
  if (ergebnis == formats::Ergebnis::beschaedigt) return fehler(kBeschaedigt);
  if (ergebnis == formats::Ergebnis::schreibfehler) return fehler(kSchreibfehler);
  return ergebnis == formats::Ergebnis::ok;
}

int vorbereiten_und_starten(const std::string& bundle, const Umgebung& umgebung) {
  ui::set_application_title(kTitel);
  Tvorbereitungfrm fenster(bundle, umgebung);
  fenster.show_modal();
  if (!fenster.bereit()) return fenster.exit_code();
  int exit_code = kExitFehler;
  if (!fenster.gestartet() || !umgebung.warte(exit_code)) {
    melde(kNichtGestartet);
    return kExitFehler;
  }
  return exit_code;
}

}  // namespace launcher
