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
#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/sicherung.h"
#include "installer/setupunit.h"
#include "platform/drives/files.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

// How much the unpacker and the copy move per read and write: eight blocks of 16 KiB. Under
// Wine, once a read or write costs no more than the system call, larger pieces gain nothing
// and lose where the file cache has to take fresh memory: 200 MB written in pieces of 1 MiB
// took up to twice as long as in pieces of 128 KiB or 32 KiB.
constexpr std::uint32_t kStueck = 128 * 1024;
static_assert(kStueck % formats::kMaxBlockLaenge == 0);

// Step numbers quoted by the error message.
enum Schritt : std::uint16_t {
  kDatenOeffnen = 1,
  kKatalogOeffnen = 2,
  kKatalogLesen = 3,   // also: more than 30 entries in use, or entry 1 is not the text
                       // file (code 13)
  kBlockLesen = 4,     // the data file ends early (100) or a block is too long (13)
  kBlockSchreiben = 5, // the target took fewer bytes than the block holds (101)
  kZielAnlegen = 6,    // also: a name that is no plain path on the target drive (123)
  kPruefen = 7,        // a file is not as the checksum list says (23), the list has no
                       // line for it (13), or a file it lists is missing (2)
  kListeLesen = 8,     // the checksum list cannot be read (its code) or is malformed (13)
};

// Windows' code for data that fail their check.
constexpr int kPruefFehler = 23;

struct Fehler {
  std::uint16_t schritt = 0;
  int code = 0;
};

// The error message; the run stops. `name` is the file the step was at.
bool installationsfehler(Fehler f, std::string_view name) {
  // Entry 1 has started the shared routines, which set lauf_ok: a later failure must
  // still end the run as failed.
  lauf_ok = false;
  io_fehler = f.code;
  ui::message_box("Probleme bei der Installation;Fehler :" + std::to_string(f.schritt) + "/" +
                  std::to_string(f.code) + std::string(name) + " Bitte wenden Sie sich an VESKAN");
  return false;
}

// The checksum list beside the setup. A medium without one is installed unchecked; a
// list that is there but cannot be read was put there on purpose and stops the run.
std::optional<formats::ChecksumList> pruefliste_laden(Fehler& f) {
  platform::io_result();
  platform::RecordFile datei;
  datei.open(setup_pfad + std::string(formats::kPruefsummenDatei), 1, oeffnungsmodus);
  const int code = platform::io_result();
  if (code == platform::code::kFileNotFound) return std::nullopt;
  f = {kListeLesen, code};
  if (code != 0) return std::nullopt;
  if (datei.size() > formats::kPruefsummenMaxBytes) {
    f.code = platform::code::kInvalidData;
    return std::nullopt;
  }
  std::string text(datei.size(), '\0');
  const auto laenge = static_cast<std::uint32_t>(text.size());
  if (datei.block_read(text.data(), laenge) != laenge) {
    f.code = platform::io_result();
    if (f.code == 0 || f.code == platform::code::kReadPastEnd) f.code = platform::code::kInvalidData;
    return std::nullopt;
  }
  datei.close();
  platform::io_result();
  formats::ChecksumListRead gelesen = formats::decode_checksum_list(text);
  if (!gelesen.list) f.code = platform::code::kInvalidData;
  return std::move(gelesen.list);
}

class Entpacker {
 public:
  // True when every entry of the catalog was written.
  bool dateien_schreiben() {
    // The catalog is read as bytes, so that a short one still shows how far it goes.
    if (!oeffnen(daten_, formats::kDatenDatei, 1, kDatenOeffnen) ||
        !oeffnen(katalog_datei_, formats::kKatalogDatei, 1, kKatalogOeffnen)) {
      return false;
    }
    daten_.read_ahead(kStueck);
    if (!katalog_lesen()) return false;
    if (formats::catalog_problem(katalog_)) {
      return fehler({kKatalogLesen, platform::code::kInvalidData});
    }
    Fehler liste_fehler;
    pruefliste_ = pruefliste_laden(liste_fehler);
    if (liste_fehler.code != 0) {
      return installationsfehler(liste_fehler, formats::kPruefsummenDatei);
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

  // The checksum list of the medium, when it has one; read with the catalog.
  std::optional<formats::ChecksumList>& pruefliste() { return pruefliste_; }

 private:
  bool oeffnen(platform::RecordFile& datei, std::string_view name, std::uint32_t groesse,
               std::uint16_t schritt) {
    platform::io_result();
    datei.open(setup_pfad + std::string(name), groesse, oeffnungsmodus);
    io_fehler = platform::io_result();
    return io_fehler == 0 || fehler({schritt, io_fehler});
  }

  // The catalog's record; one that the file does not hold whole is the error of step 3,
  // which quotes entry 1 as far as it was read.
  bool katalog_lesen() {
    std::array<std::uint8_t, formats::kKatalogGroesse> satz{};
    const std::uint32_t gelesen = katalog_datei_.block_read(satz.data(), formats::kKatalogGroesse);
    const int code = platform::io_result();
    katalog_ = formats::decode_catalog(satz);
    katalog_gelesen_ = true;
    if (gelesen == formats::kKatalogGroesse) return true;
    constexpr std::size_t kName =
        formats::catalog_record::kOffsetEintrag + formats::catalog_entry::kOffsetName;
    std::string& name = katalog_.eintraege[0].name;
    name.resize(std::min(name.size(), gelesen > kName ? gelesen - kName : 0));
    return fehler({kKatalogLesen, code != 0 ? code : platform::code::kReadPastEnd});
  }

  bool eintrag_schreiben(const formats::CatalogEntry& e) {
    setupfrm->Label5.set_text(e.name + " wird kopiert");
    warten(10);
    if (formats::archive_name_problem(e.name)) {
      return fehler({kZielAnlegen, platform::code::kInvalidName});
    }
    const formats::ChecksumEntry* soll = nullptr;
    if (pruefliste_) {
      soll = pruefliste_->archive_entry(eintrag_);
      if (!soll || soll->name != e.name) return fehler({kPruefen, platform::code::kInvalidData});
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
    formats::ChecksumHasher summe;
    // Consecutive blocks are gathered and written in pieces of up to 8 blocks: one
    // system call per 16 KB block costs more than the copying itself.
    std::size_t gefuellt = 0;
    const formats::BlockSink sammeln{
        [this, &gefuellt] {
          return std::span(puffer_).subspan(gefuellt).first<formats::kMaxBlockLaenge>();
        },
        [&](std::span<const std::uint8_t> daten, bool letzter) {
          if (soll) summe.add(daten);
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
    if (soll && formats::checksum_problem(*soll, summe.length(), summe.sum())) {
      ziel_entfernen(ziel, e.name);
      return fehler({kPruefen, kPruefFehler});
    }
    if (ziel.is_open()) ziel.close();
    platform::io_result();
    return true;
  }

  // A file that the checksum list refuses must not pass for the program's own: the one
  // made here goes again. One that stayed open in another program was not made here.
  static void ziel_entfernen(platform::RecordFile& ziel, const std::string& name) {
    if (!ziel.is_open()) return;
    ziel.close();
    platform::delete_file(name);
    platform::io_result();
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
    std::string name;
    if (f.schritt <= kKatalogLesen) {
      // A catalog without entries in use has no name to quote.
      if (katalog_gelesen_ && katalog_.anzahl > 0) name = katalog_.eintraege[0].name;
    } else {
      name = katalog_.eintraege[eintrag_ - 1].name;
    }
    return installationsfehler(f, name);
  }

  platform::RecordFile daten_;
  platform::RecordFile katalog_datei_;
  formats::Catalog katalog_;
  std::optional<formats::ChecksumList> pruefliste_;
  bool katalog_gelesen_ = false;
  std::uint16_t eintrag_ = 0;
  std::vector<std::uint8_t> puffer_ = std::vector<std::uint8_t>(kStueck);
  const formats::StreamReader leser_ = [this](std::span<std::uint8_t> ziel) { return lesen(ziel); };
  int lese_code_ = 0;
};

// How a copy ended. A file that is missing on the medium is an optional part of it; a
// target that another program holds open (a document in a viewer) keeps what it has.
// The target cannot be made where a folder of its name stands (`ordner_im_weg`) or a file
// of its folder's name (`datei_im_weg`). Against a checksum list a copy can also end
// `beschaedigt` (the file differs from the list; a copy made of it is removed again) or
// `ungelistet` (the list has no line for it: not copied). A file that is its own target,
// or whose target is held open, is still checked.
enum class Kopie {
  geschrieben,
  schon_da,
  fehlt,
  in_gebrauch,
  fehlgeschlagen,
  ordner_im_weg,
  datei_im_weg,
  beschaedigt,
  ungelistet
};

// What a copy is checked against: nothing without a checksum list; with one, the file's
// line, which every file must have.
struct Soll {
  const formats::ChecksumList* liste = nullptr;
  const formats::ChecksumEntry* zeile = nullptr;
};

// The drive a path lies on; the current drive for a drive-relative one.
char laufwerk_von(std::string_view pfad) {
  if (pfad.size() >= 2 && pfad[1] == ':') return cp1252::upper(pfad[0]);
  const std::string aktuell = platform::current_directory();
  platform::io_result();
  return aktuell.empty() ? '?' : aktuell[0];
}

// Whether a folder stands where the copy should make the file `pfad`.
bool ordner_an_stelle(std::string_view pfad) {
  std::vector<platform::DirEntry> gefunden;
  const bool ordner = platform::find_entries(pfad, platform::attr::kDirectory, gefunden) == 0 &&
                      (gefunden.front().attributes & platform::attr::kDirectory) != 0;
  platform::io_result();
  return ordner;
}

// The folder a path names its file in: "C:\WSICH-WEIHERIXD" of "C:\WSICH-WEIHERIXD\X".
std::string_view ordner_von(std::string_view pfad) { return pfad.substr(0, pfad.rfind('\\')); }

// Why the target `ziel` could not be made (io_fehler): a folder in its place, or a file
// in the place of its folder, is named as what it is.
Kopie anlegen_fehlgeschlagen(std::string_view ziel) {
  Kopie k = Kopie::fehlgeschlagen;
  if (io_fehler == platform::code::kAccessDenied && ordner_an_stelle(ziel)) {
    k = Kopie::ordner_im_weg;
  } else if (io_fehler == platform::code::kPathNotFound &&
             platform::file_exists(ordner_von(ziel))) {
    k = Kopie::datei_im_weg;
  }
  platform::io_result();
  return k;
}

Kopie kopieren(const std::string& quelle, const std::string& ziel, Soll soll = {}) {
  // A setup started from the installation folder itself reads the very file it would
  // write: copying would empty it, so the file is only checked where it lies.
  const bool selbst = platform::same_file(quelle, ziel);
  platform::io_result();
  platform::RecordFile von;
  von.open(quelle, 1, oeffnungsmodus);
  io_fehler = platform::io_result();
  if (io_fehler == platform::code::kFileNotFound) return Kopie::fehlt;
  if (io_fehler != 0) return Kopie::fehlgeschlagen;
  if (soll.liste && !soll.zeile) return Kopie::ungelistet;
  // What the run leaves when the file is what the list says: its copy, or, for a file
  // that is not copied, the file as it was.
  Kopie ergebnis = Kopie::geschrieben;
  platform::RecordFile nach;
  if (selbst) {
    ergebnis = Kopie::schon_da;
  } else {
    if (platform::free_bytes(laufwerk_von(ziel)) < static_cast<std::int64_t>(von.size()) + 4096) {
      io_fehler = platform::code::kWriteFailed;
      return Kopie::fehlgeschlagen;
    }
    nach.create(ziel, 1);
    io_fehler = platform::io_result();
    if (io_fehler == platform::code::kSharingViolation) {
      ergebnis = Kopie::in_gebrauch;
    } else if (io_fehler != 0) {
      return anlegen_fehlgeschlagen(ziel);
    }
  }
  const bool angelegt = nach.is_open();
  // A file that is not copied is still read once when the list names it: a damaged file
  // on the medium must not pass because its target needed no copy.
  if (!angelegt && !soll.zeile) return ergebnis;
  // Documents and sets run to megabytes: pieces of 4 KB would cost a write call each.
  std::vector<std::uint8_t> puffer(kStueck);
  formats::ChecksumHasher summe;
  bool vollstaendig = true;
  bool lesefehler = false;
  while (vollstaendig && !von.eof()) {
    const std::uint32_t gelesen =
        von.block_read(puffer.data(), static_cast<std::uint32_t>(puffer.size()));
    if (soll.zeile) summe.add(std::span(puffer).first(gelesen));
    // A read that brings nothing before the end is an error, not a reason to spin.
    lesefehler = gelesen == 0;
    vollstaendig =
        !lesefehler && (!angelegt || nach.block_write(puffer.data(), gelesen) == gelesen);
  }
  von.close();
  if (angelegt) vollstaendig = nach.close() && vollstaendig;
  io_fehler = platform::io_result();
  // The copy made here goes again; a file that was not copied stays as it is, since it
  // may be the user's only one.
  const auto entfernen = [&] {
    if (!angelegt) return;
    platform::delete_file(ziel);
    platform::io_result();
  };
  if (vollstaendig && soll.zeile &&
      formats::checksum_problem(*soll.zeile, summe.length(), summe.sum())) {
    entfernen();
    io_fehler = kPruefFehler;
    return Kopie::beschaedigt;
  }
  if (vollstaendig) {
    if (ergebnis == Kopie::in_gebrauch) io_fehler = platform::code::kSharingViolation;
    return ergebnis;
  }
  if (io_fehler == 0 || io_fehler == platform::code::kReadPastEnd) {
    io_fehler =
        angelegt && !lesefehler ? platform::code::kWriteFailed : platform::code::kReadPastEnd;
  }
  // A cut-off copy must not pass for the file: the set's restore would read it.
  entfernen();
  return Kopie::fehlgeschlagen;
}

// Why a copy left the file out, in the words of the closing message; for a copy that
// failed, by io_fehler.
std::string grund(Kopie k, std::string_view ziel) {
  switch (k) {
    case Kopie::beschaedigt:
      return std::string(
          "Die Datei ist beschädigt: sie weicht von der Prüfsummenliste des Mediums ab."_cp);
    case Kopie::ungelistet:
      return std::string("Die Prüfsummenliste des Mediums nennt die Datei nicht."_cp);
    case Kopie::in_gebrauch:
      return std::string(
          "Die Datei ist in einem anderen Programm geöffnet; die bisherige Fassung bleibt."_cp);
    case Kopie::fehlt:
      return "Die Datei fehlt auf dem Installationsmedium.";
    case Kopie::ordner_im_weg:
      return "An ihrer Stelle liegt ein Ordner gleichen Namens.";
    case Kopie::datei_im_weg:
      return "An der Stelle des Ordners " + std::string(ordner_von(ziel)) + " liegt eine Datei.";
    default:
      break;
  }
  switch (io_fehler) {
    case platform::code::kWriteFailed:
      return std::string("Auf Laufwerk ") + laufwerk_von(ziel) +
             std::string(" ist nicht genügend Speicherplatz frei."_cp);
    case platform::code::kReadPastEnd:
      return std::string("Die Datei konnte nicht vollständig gelesen werden."_cp);
    case platform::code::kPathTooLong:
      return std::string("Der Pfad ist länger als "_cp) + std::to_string(platform::kMaxPath) +
             " Zeichen.";
    case platform::code::kSharingViolation:
      return std::string("Die Datei ist in einem anderen Programm geöffnet."_cp);
    case platform::code::kAccessDenied:
      return "Der Zugriff wurde verweigert.";
    case platform::code::kWriteProtected:
      return std::string("Das Laufwerk ist schreibgeschützt."_cp);
    case platform::code::kFileNotFound:
      return "Die Datei fehlt auf dem Installationsmedium.";
    default:
      return "Fehler " + std::to_string(io_fehler) + ".";
  }
}

// What the checksum list, when there is one, says of the file `name` beside the setup.
Soll soll_von(const formats::ChecksumList* liste, const std::string& name) {
  return {liste, liste ? liste->medium_file(name) : nullptr};
}

// The documents, each copied or named in `ergebnis` with the reason why not. A missing
// document is an optional part of a medium whose checksum list does not name it.
void dokumente_kopieren(const formats::ChecksumList* liste, Entpackt& ergebnis) {
  for (const std::string& d : formats::dokumente()) {
    const std::string ziel = std::string(formats::kProgrammOrdner) + "\\" + d;
    const Soll soll = soll_von(liste, d);
    const Kopie k = kopieren(setup_pfad + d, ziel, soll);
    if (k == Kopie::geschrieben || k == Kopie::schon_da || (k == Kopie::fehlt && !soll.zeile)) {
      continue;
    }
    ergebnis.nicht_kopiert.push_back({d, grund(k, ziel)});
  }
}

// The initial set, placed whole or not at all: when a file of it cannot be placed, none of
// its files from this run is left, so that no restore reads half a set, and that file is
// named in `ergebnis`.
void anfangsbestand_ablegen(const formats::ChecksumList* liste, Entpackt& ergebnis) {
  const std::array<std::string, 2> namen = {
      formats::satz_name(0) + std::string(formats::kKopfEndung),
      formats::satz_name(0) + std::string(formats::kDatenEndung)};
  if (!platform::file_exists(setup_pfad + namen[0])) {
    // Without its header file the set is not installed; a list that names it says the
    // medium has lost it.
    if (soll_von(liste, namen[0]).zeile) {
      ergebnis.nicht_kopiert.push_back({namen[0], grund(Kopie::fehlt, namen[0])});
    }
    return;
  }
  const std::string ordner = "C:" + std::string(formats::sich_ordner);
  // The doubled backslash after the drive is accepted by the file system.
  platform::create_folder("c:\\" + std::string(formats::sich_ordner));
  platform::io_result();
  std::vector<std::string> geschrieben;
  for (const std::string& name : namen) {
    const std::string ziel = ordner + "\\" + name;
    Kopie k = kopieren(setup_pfad + name, ziel, soll_von(liste, name));
    if (k == Kopie::geschrieben) geschrieben.push_back(ziel);
    if (k == Kopie::geschrieben || k == Kopie::schon_da) continue;
    // A set file held open keeps its old version, which belongs to no set of this medium.
    if (k == Kopie::in_gebrauch) k = Kopie::fehlgeschlagen;
    ergebnis.anfangssatz_beschaedigt = k == Kopie::beschaedigt || k == Kopie::ungelistet;
    ergebnis.nicht_kopiert.push_back({name, grund(k, ziel)});
    for (const std::string& datei : geschrieben) platform::delete_file(datei);
    platform::io_result();
    return;
  }
}

}  // namespace

Entpackt entpacken() {
  sanduhr_ein();
  lauf_ok = false;
  oeffnungsmodus = 0;
  Entpackt ergebnis;
  std::optional<formats::ChecksumList> liste;
  {
    Entpacker entpacker;
    if (!entpacker.dateien_schreiben()) {
      sanduhr_aus();
      return ergebnis;
    }
    liste = std::move(entpacker.pruefliste());
  }
  const formats::ChecksumList* pruefliste = liste ? &*liste : nullptr;
  lauf_ok = true;
  setupfrm->Label5.set_text("Alle Programmdateien erfolgreich kopiert");
  dokumente_kopieren(pruefliste, ergebnis);
  anfangsbestand_ablegen(pruefliste, ergebnis);
  sanduhr_aus();
  return ergebnis;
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
