#include "launcher/vorbereitung.h"

#include <fstream>
#include <memory>
#include <string>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"
#include "platform/host_process.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace launcher {

namespace fs = std::filesystem;
namespace host = platform::host;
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

void melde(std::string_view text) { ui::message_box(text, kTitel); }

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
formats::ReadAt leser(std::ifstream& datei) {
  return [&datei](std::uint64_t offset, std::span<std::uint8_t> out) {
    datei.clear();
    datei.seekg(static_cast<std::streamoff>(offset));
    datei.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return datei.good() && static_cast<std::size_t>(datei.gcount()) == out.size();
  };
}

// Files of the bundle written into the run's folder, each closed as it ends.
class Dateien {
 public:
  explicit Dateien(const fs::path& ordner) : ordner_(ordner) {}

  formats::Ziel ziel() {
    return {[this](const formats::BundleEintrag& e) {
              datei_ = std::make_unique<host::OutputFile>();
              return !datei_->create(ordner_ / host::path_from_utf8(cp1252::to_utf8(e.name)));
            },
            [this](std::span<const std::uint8_t> stueck) { return !datei_->write(stueck); },
            [this] {
              const bool ok = !datei_->finish();
              datei_.reset();
              return ok;
            }};
  }

 private:
  fs::path ordner_;
  std::unique_ptr<host::OutputFile> datei_;  // the file being written
};

// Waits for the setup's end and meanwhile answers the messages the system sends the
// program, so that it never looks hung to the system.
host::HostResult setup_starten(const fs::path& programm, const fs::path& ordner, int& exit_code) {
  host::ChildProgram setup;
  if (host::HostResult error = setup.start(programm, {}, ordner)) return error;
  for (bool beendet = false; !beendet;) {
    if (host::HostResult error = setup.wait(kAntwortzeitMs, beendet, exit_code)) return error;
    ui::process_pending_messages();
  }
  return std::nullopt;
}

// Removes the run's folder with everything in it when the run ends, in every way.
class Aufraeumen {
 public:
  explicit Aufraeumen(const Tvorbereitungfrm& fenster) : fenster_(fenster) {}
  ~Aufraeumen() {
    if (!fenster_.ordner().empty()) host::remove_all(fenster_.ordner());
  }
  Aufraeumen(const Aufraeumen&) = delete;
  Aufraeumen& operator=(const Aufraeumen&) = delete;

 private:
  const Tvorbereitungfrm& fenster_;
};

}  // namespace

Umgebung system_umgebung() {
  Umgebung u;
  if (host::temp_folder(u.temp)) u.temp.clear();
  u.freier_platz = host::free_bytes;
  u.starte = setup_starten;
  return u;
}

Tvorbereitungfrm::Tvorbereitungfrm(const fs::path& bundle, const Umgebung& umgebung)
    : ui::Form("vorbereitungfrm", kTitel, 380, 124),
      Label1(*this, "Label1", {16, 16, 348, 18}, "WEIHERIX-Setup wird vorbereitet …"_cp),
      ProgressBar1(*this, "ProgressBar1", {16, 42, 348, 22}),
      k_abbrechen(*this, "k_abbrechen", {133, 80, 113, 30}, ui::Button::Kind::cancel, "Abbrechen"),
      Timer1(*this, 10, false),
      bundle_(bundle),
      umgebung_(umgebung) {
  font = font.with_face("Arial").with_pixels(13);
  Label1.set_font(font);
  k_abbrechen.is_cancel = true;
  on_activate = [this] { FormActivate(); };
  Timer1.on_timer = [this] { Timer1Timer(); };
}

void Tvorbereitungfrm::FormActivate() { Timer1.set_enabled(true); }

// The work runs once the window shows; a cancel or a closed window ends it at the next
// piece, and the run's result closes the window.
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
    const fs::path ordner = umgebung_.temp / (std::string(kOrdnerPraefix) + std::to_string(nummer));
    bool gemacht = false;
    if (host::create_new_folder(ordner, gemacht)) return false;
    if (gemacht) {
      ordner_ = ordner;
      return true;
    }
  }
  return false;
}

bool Tvorbereitungfrm::entpacken() {
  std::ifstream datei(bundle_, std::ios::binary | std::ios::ate);
  formats::BundleLage lage;
  const formats::ReadAt lies = leser(datei);
  if (!datei || formats::check_bundle(static_cast<std::uint64_t>(datei.tellg()), lies, lage)) {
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

int vorbereiten_und_starten(const fs::path& bundle, const Umgebung& umgebung) {
  ui::set_application_title(kTitel);
  Tvorbereitungfrm fenster(bundle, umgebung);
  const Aufraeumen aufraeumen(fenster);
  fenster.show_modal();
  if (!fenster.bereit()) return fenster.exit_code();
  // The setup reads its medium folder in code page 1252: the short name is plain letters.
  const fs::path ordner = host::short_path(fenster.ordner());
  int exit_code = kExitFehler;
  if (umgebung.starte(ordner / formats::kSetupProgramm, ordner, exit_code)) {
    melde(kNichtGestartet);
    return kExitFehler;
  }
  return exit_code;
}

}  // namespace launcher
