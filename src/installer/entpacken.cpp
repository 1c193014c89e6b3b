#include "installer/entpacken.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/archive.h"
#include "formats/medium.h"
#include "formats/sicherung.h"
#include "installer/setupunit.h"
#include "platform/files.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

// Step numbers quoted by the error message.
enum Schritt : std::uint16_t {
  kDatenOeffnen = 1,
  kKatalogOeffnen = 2,
  kKatalogLesen = 3,   // also: more than 30 entries in use, or entry 1 is not the text
                       // file (code 13)
  kBlockLesen = 4,     // the data file ends early (100) or a block is too long (13)
  kBlockSchreiben = 5, // the target took fewer bytes than the block holds (101)
  kZielAnlegen = 6,    // also: a name that is no plain path on the target drive (123)
};

struct Fehler {
  std::uint16_t schritt = 0;
  int code = 0;
};

class Entpacker {
 public:
  // True when every entry of the catalog was written.
  bool dateien_schreiben() {
    if (!oeffnen(daten_, formats::kDatenDatei, 1, kDatenOeffnen) ||
        !oeffnen(katalog_datei_, formats::kKatalogDatei, formats::kKatalogGroesse,
                 kKatalogOeffnen)) {
      return false;
    }
    std::array<std::uint8_t, formats::kKatalogGroesse> satz{};
    if (!katalog_datei_.read(satz.data())) return fehler({kKatalogLesen, platform::io_result()});
    katalog_ = formats::decode_catalog(satz);
    katalog_gelesen_ = true;
    if (formats::catalog_problem(katalog_)) {
      return fehler({kKatalogLesen, platform::code::kInvalidData});
    }
    for (eintrag_ = 1; eintrag_ <= katalog_.anzahl; ++eintrag_) {
      const formats::CatalogEntry& e = katalog_.eintraege[eintrag_ - 1];
      if (e.name.empty()) continue;
      if (!eintrag_schreiben(e)) return false;
      if (eintrag_ == 1) {
        programm_start(leer_proc);
        if (!lauf_ok) return false;  // programm_start has said why
      }
    }
    daten_.close();
    katalog_datei_.close();
    platform::io_result();
    return true;
  }

 private:
  bool oeffnen(platform::RecordFile& datei, std::string_view name, std::uint32_t groesse,
               std::uint16_t schritt) {
    platform::io_result();
    datei.open(setup_pfad + std::string(name), groesse, oeffnungsmodus);
    io_fehler = platform::io_result();
    return io_fehler == 0 || fehler({schritt, io_fehler});
  }

  bool eintrag_schreiben(const formats::CatalogEntry& e) {
    setupfrm->Label5.set_text(e.name + " wird kopiert");
    warten(10);
    if (!formats::archive_name_problem(e.name).empty()) {
      return fehler({kZielAnlegen, platform::code::kInvalidName});
    }
    platform::RecordFile ziel;
    ziel.create(e.name, 1);
    io_fehler = platform::io_result();
    if (io_fehler != 0) {
      // A document that the user has open in a viewer keeps its old version.
      if (io_fehler != platform::code::kSharingViolation ||
          e.name.find(".pdf") == std::string::npos) {
        return fehler({kZielAnlegen, io_fehler});
      }
      io_fehler = 0;
    }
    // Consecutive blocks are gathered and written in pieces of up to 16 blocks: one
    // system call per 16 KB block costs more than the copying itself.
    std::size_t gefuellt = 0;
    const formats::BlockSink sammeln{
        [this, &gefuellt] {
          return std::span(puffer_).subspan(gefuellt).first<formats::kMaxBlockLaenge>();
        },
        [&](std::span<const std::uint8_t> daten, bool letzter) {
          gefuellt += daten.size();
          if (puffer_.size() - gefuellt >= formats::kMaxBlockLaenge && !letzter) return true;
          const auto laenge = static_cast<std::uint32_t>(gefuellt);
          gefuellt = 0;
          return !ziel.is_open() || ziel.block_write(puffer_.data(), laenge) == laenge;
        }};
    const formats::BlockWalk stand = formats::walk_blocks(e.bloecke, leser_, sammeln);
    switch (stand.end) {
      case formats::BlockWalk::End::complete:
        break;
      case formats::BlockWalk::End::stream_ended:
        return fehler({kBlockLesen, lese_code_});
      case formats::BlockWalk::End::too_long:
        return fehler({kBlockLesen, platform::code::kInvalidData});
      case formats::BlockWalk::End::stopped:
        return fehler({kBlockSchreiben, platform::io_result()});
    }
    if (ziel.is_open()) ziel.close();
    platform::io_result();
    return true;
  }

  // Reads from the data file for the block walk; a short read keeps its code, or 100
  // when the file simply ended.
  std::size_t lesen(std::span<std::uint8_t> ziel) {
    const std::uint32_t gelesen =
        daten_.block_read(ziel.data(), static_cast<std::uint32_t>(ziel.size()));
    if (gelesen != ziel.size()) {
      const int code = platform::io_result();
      lese_code_ = code != 0 ? code : platform::code::kReadPastEnd;
    }
    return gelesen;
  }

  // The error message; the run stops.
  bool fehler(Fehler f) {
    // Entry 1 has started the shared routines, which set lauf_ok: a later failure must
    // still end the run as failed.
    lauf_ok = false;
    io_fehler = f.code;
    std::string name;
    if (f.schritt <= kKatalogLesen) {
      // A catalog without entries in use has no name to quote.
      if (katalog_gelesen_ && katalog_.anzahl > 0) name = katalog_.eintraege[0].name;
    } else {
      name = katalog_.eintraege[eintrag_ - 1].name;
    }
    ui::message_box("Probleme bei der Installation;Fehler :" + std::to_string(f.schritt) + "/" +
                    std::to_string(f.code) + name + " Bitte wenden Sie sich an VESKAN");
    return false;
  }

  platform::RecordFile daten_;
  platform::RecordFile katalog_datei_;
  formats::Catalog katalog_;
  bool katalog_gelesen_ = false;
  std::uint16_t eintrag_ = 0;
  std::vector<std::uint8_t> puffer_ = std::vector<std::uint8_t>(16 * formats::kMaxBlockLaenge);
  const formats::StreamReader leser_ = [this](std::span<std::uint8_t> ziel) { return lesen(ziel); };
  int lese_code_ = 0;
};

constexpr std::size_t kKopierPuffer = 256 * 1024;

// How a copy ended. A file that is missing on the medium is an optional part of it.
enum class Kopie { geschrieben, schon_da, fehlt, fehlgeschlagen };

// The drive a path lies on; the current drive for a drive-relative one.
char laufwerk_von(std::string_view pfad) {
  if (pfad.size() >= 2 && pfad[1] == ':') return cp1252::upper(pfad[0]);
  const std::string aktuell = platform::current_directory();
  platform::io_result();
  return aktuell.empty() ? '?' : aktuell[0];
}

Kopie kopieren(const std::string& quelle, const std::string& ziel) {
  // A setup started from the installation folder itself would otherwise empty the very
  // file it reads.
  if (platform::same_file(quelle, ziel)) {
    io_fehler = 0;
    return Kopie::schon_da;
  }
  platform::io_result();
  platform::RecordFile von;
  von.open(quelle, 1, oeffnungsmodus);
  io_fehler = platform::io_result();
  if (io_fehler == platform::code::kFileNotFound) return Kopie::fehlt;
  if (io_fehler != 0) return Kopie::fehlgeschlagen;
  if (platform::free_bytes(laufwerk_von(ziel)) < static_cast<std::int64_t>(von.size()) + 4096) {
    io_fehler = platform::code::kWriteFailed;
    return Kopie::fehlgeschlagen;
  }
  platform::RecordFile nach;
  nach.create(ziel, 1);
  io_fehler = platform::io_result();
  if (io_fehler != 0) return Kopie::fehlgeschlagen;
  // Documents and sets run to megabytes: pieces of 4 KB would cost a write call each.
  std::vector<std::uint8_t> puffer(kKopierPuffer);
  bool vollstaendig = true;
  while (vollstaendig && !von.eof()) {
    const std::uint32_t gelesen =
        von.block_read(puffer.data(), static_cast<std::uint32_t>(puffer.size()));
    // A read that brings nothing before the end is an error, not a reason to spin.
    vollstaendig = gelesen != 0 && nach.block_write(puffer.data(), gelesen) == gelesen;
  }
  von.close();
  vollstaendig = nach.close() && vollstaendig;
  io_fehler = platform::io_result();
  if (vollstaendig) return Kopie::geschrieben;
  if (io_fehler == 0 || io_fehler == platform::code::kReadPastEnd) {
    io_fehler = platform::code::kWriteFailed;
  }
  // A cut-off copy must not pass for the file: the set's restore would read it.
  platform::delete_file(ziel);
  platform::io_result();
  return Kopie::fehlgeschlagen;
}

// The message for a copy that failed with io_fehler.
std::string kopierfehler(std::string_view datei, std::string_view ziel) {
  std::string grund;
  switch (io_fehler) {
    case platform::code::kWriteFailed:
      grund = std::string("Auf Laufwerk ") + laufwerk_von(ziel) +
              std::string(" ist nicht genügend Speicherplatz frei."_cp);
      break;
    case platform::code::kPathTooLong:
      grund = std::string("Der Pfad ist länger als "_cp) + std::to_string(platform::kMaxPath) +
              " Zeichen.";
      break;
    case platform::code::kSharingViolation:
      grund = std::string("Die Datei ist in einem anderen Programm geöffnet."_cp);
      break;
    case platform::code::kAccessDenied:
      grund = "Der Zugriff wurde verweigert.";
      break;
    case platform::code::kWriteProtected:
      grund = std::string("Das Laufwerk ist schreibgeschützt."_cp);
      break;
    default:
      grund = "Fehler " + std::to_string(io_fehler) + ".";
  }
  return "Die Datei \"" + std::string(datei) + "\" wurde nicht kopiert. " + grund;
}

// False when a document could not be copied. A missing document is an optional part of
// the medium, and one open in a viewer keeps its old version (both not failures); any
// other failure is shown and ends the run, since the installation would lack it.
bool dokumente_kopieren() {
  bool alle = true;
  for (const std::string& d : formats::dokumente()) {
    const std::string ziel = std::string(formats::kProgrammOrdner) + "\\" + d;
    if (kopieren(setup_pfad + d, ziel) != Kopie::fehlgeschlagen) continue;
    ui::message_box(kopierfehler(d, ziel));
    if (io_fehler != platform::code::kSharingViolation) alle = false;
  }
  return alle;
}

// False when the set could not be placed; then none of its files from this run is left,
// so that no restore reads half a set.
bool anfangsbestand_ablegen() {
  const std::array<std::string, 2> namen = {
      formats::satz_name(0) + std::string(formats::kKopfEndung),
      formats::satz_name(0) + std::string(formats::kDatenEndung)};
  if (!platform::file_exists(setup_pfad + namen[0])) return true;
  // The doubled backslash after the drive is accepted by the file system.
  const std::string ordner = "C:\\" + std::string(formats::sich_ordner);
  platform::create_folder("c:\\" + std::string(formats::sich_ordner));
  platform::io_result();
  std::vector<std::string> geschrieben;
  for (const std::string& name : namen) {
    const std::string ziel = ordner + "\\" + name;
    const Kopie k = kopieren(setup_pfad + name, ziel);
    if (k == Kopie::geschrieben) geschrieben.push_back(ziel);
    if (k != Kopie::fehlgeschlagen) continue;
    const std::string meldung = kopierfehler(name, ziel);
    for (const std::string& datei : geschrieben) platform::delete_file(datei);
    platform::io_result();
    ui::message_box(meldung);
    return false;
  }
  return true;
}

}  // namespace

void entpacken() {
  sanduhr_ein();
  lauf_ok = false;
  oeffnungsmodus = 0;
  {
    Entpacker entpacker;
    if (!entpacker.dateien_schreiben()) {
      sanduhr_aus();
      return;
    }
  }
  lauf_ok = true;
  setupfrm->Label5.set_text("Alle Programmdateien erfolgreich kopiert");
  lauf_ok = dokumente_kopieren() && anfangsbestand_ablegen();
  sanduhr_aus();
}

std::string setup_ordner_problem() {
  if (setup_pfad.empty()) {
    return std::string(
        "Der Name des Ordners, aus dem das Setup gestartet wurde, enthält Zeichen, die das "
        "Setup nicht lesen kann. Bitte starten Sie das Setup aus einem Ordner, dessen Name "
        "nur westeuropäische Buchstaben enthält."_cp);
  }
  std::size_t laengster = std::max(formats::kKatalogDatei.size(), formats::kDatenDatei.size());
  for (const std::string& d : formats::dokumente()) laengster = std::max(laengster, d.size());
  laengster = std::max(laengster, formats::satz_name(0).size() + formats::kKopfEndung.size());
  if (setup_pfad.size() + laengster > platform::kMaxPath) {
    return "Der Pfad des Ordners, aus dem das Setup gestartet wurde, ist zu lang: mit den "
           "Dateinamen ergibt er mehr als " +
           std::to_string(platform::kMaxPath) +
           std::string(" Zeichen. Bitte starten Sie das Setup aus einem Ordner mit kürzerem "
                       "Pfad."_cp);
  }
  return {};
}

bool datei_kopieren(const std::string& quelle, const std::string& ziel) {
  const Kopie k = kopieren(quelle, ziel);
  return k == Kopie::geschrieben || k == Kopie::schon_da;
}

}  // namespace weiherix
