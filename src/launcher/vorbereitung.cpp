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

std::string platz_meldung(std::uint64_t noetig, std::uint64_t frei) {
  return std::string(
             "Im Ordner für temporäre Dateien ist zu wenig Platz frei: zum Entpacken "
             "werden "_cp) +
         std::to_string((noetig + kMB - 1) / kMB) + " MB gebraucht, frei sind " +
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

// Waits for the setup's end and meanwhile answers the messages the system sends the
// program, so that it never looks hung to the system.
bool setup_starten(const std::string& programm, const std::string& ordner, int& exit_code) {
  run::ChildProgram setup;
  if (!setup.start(programm, ordner)) return false;
  for (bool beendet = false; !beendet;) {
    if (!setup.wait(kAntwortzeitMs, beendet, exit_code)) return false;
    ui::process_pending_messages();
  }
  return true;
}

// Removes the run's folder with everything in it when the run ends, in every way.
class Aufraeumen {
 public:
  explicit Aufraeumen(const Tvorbereitungfrm& fenster) : fenster_(fenster) {}
  ~Aufraeumen() {
    if (!fenster_.ordner().empty()) run::remove_all(fenster_.ordner());
  }
  Aufraeumen(const Aufraeumen&) = delete;
  Aufraeumen& operator=(const Aufraeumen&) = delete;

 private:
  const Tvorbereitungfrm& fenster_;
};

}  // namespace

Umgebung system_umgebung() {
  Umgebung u;
  u.temp = run::temp_folder().value_or(std::string());
  u.freier_platz = run::free_bytes;
  u.starte = setup_starten;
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

void Tvorbereitungfrm::FormActivate() { Timer1.set_enabled(true); }

// The work runs as soon as the window shows and has handled its messages (the timer of
// interval 0 waits for no clock); a cancel or a closed window ends it at the next piece,
// and the run's result closes the window.
void Tvorbereitungfrm::Timer1Timer() {
  Timer1.set_enabled(false);
  bereit_ = entpacken() && modal_result() == ui::ModalResult::none;
  set_modal_result(bereit_ ? ui::ModalResult::ok : ui::ModalResult::cancel);
}

bool Tvorbereitungfrm::fehler(std::string_view text) {
  exit_code_ = kExitFehler;
  melde(text);
  return false;
}

bool Tvorbereitungfrm::neuer_ordner() {
  for (int nummer = 1; nummer <= kOrdnerVersuche; ++nummer) {
    const std::string ordner =
        run::join(umgebung_.temp, std::string(kOrdnerPraefix) + std::to_string(nummer));
    bool gemacht = false;
    if (!run::create_new_folder(ordner, gemacht)) return false;
    if (gemacht) {
      ordner_ = ordner;
      return true;
    }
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
  if (umgebung_.temp.empty()) {
    return fehler(kKeinTemp);
  }
  const std::uint64_t noetig = formats::benoetigte_bytes(lage);
  const std::optional<std::uint64_t> frei = umgebung_.freier_platz(umgebung_.temp);
  if (frei && *frei < noetig) {
    return fehler(platz_meldung(noetig, *frei));
  }
  if (!neuer_ordner()) {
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
  const Aufraeumen aufraeumen(fenster);
  fenster.show_modal();
  if (!fenster.bereit()) return fenster.exit_code();
  // The setup reads its medium folder in code page 1252: the short name is plain letters.
  const std::string ordner = run::short_path(fenster.ordner());
  int exit_code = kExitFehler;
  if (!umgebung.starte(run::join(ordner, formats::kSetupProgramm), ordner, exit_code)) {
    melde(kNichtGestartet);
    return kExitFehler;
  }
  return exit_code;
}

}  // namespace launcher
