#include "backup/datensicher.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backup/datensicherlw.h"
#include "backup/inputzeiglws.h"
#include "backup/sicherung.h"
#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/set_check.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/scoped_name.h"

namespace weiherix {

using namespace cp1252::literals;
using formats::block_groesse;
using formats::puffer_groesse;

Tdatensicherfrm* datensicherfrm = nullptr;
Sicherungslauf sicherungslauf;

namespace {

static_assert(block_groesse <= puffer_groesse, "a block must fit the block buffer");

std::int64_t& saetze_fertig = sicherungslauf.saetze_fertig;
std::int32_t& teiler = sicherungslauf.teiler;
std::int32_t& prozent = sicherungslauf.prozent;
std::uint32_t& zuletzt_gezeigt = sicherungslauf.zuletzt_gezeigt;
formats::Tsichstand& stand = sicherungslauf.stand;
std::vector<std::uint8_t>& kopf_datei = sicherungslauf.kopf_datei;
std::uint64_t& daten_bytes = sicherungslauf.daten_bytes;
// One record and one block at a time, through buffers that live as long as the program.
// Each is filled before it is read, so they hold no state that a reset would clear.
std::array<std::uint8_t, puffer_groesse> satz_puffer;
std::array<std::uint8_t, puffer_groesse> block_puffer;
std::array<std::uint8_t, 256 * 1024> schreib_puffer;  // rebuilt records on their way out

// A save keeps this much room free beside the set: its header twice over and a cluster.
constexpr std::int64_t kSatzReserve = 2 * formats::kSichkopfGroesse + 4096;

// Messages are processed at least this often while records are worked through, so the
// window stays responsive without paying for it after every single record.
constexpr std::uint32_t kAntwortzeit = 50;

std::string laufwerk_text() { return std::string(1, sich_lw); }

std::string satz_pfad(std::string_view endung) {
  return laufwerk_text() + ":" + std::string(formats::sich_ordner) + "\\" + sich_name.str() +
         std::string(endung);
}

// The counter file, open afterwards; false when it cannot be opened or read.
bool stand_lesen(platform::RecordFile& datei, std::uint8_t modus) {
  std::array<std::uint8_t, formats::kSichstandGroesse> satz{};
  platform::io_result();
  const bool ok = datei.open(formats::stand_datei, formats::kSichstandGroesse, modus) &&
                  datei.read(satz.data());
  platform::io_result();
  if (ok) stand = formats::Tsichstand::decode(satz);
  return ok;
}

void stand_neu_anlegen() {
  stand = formats::Tsichstand{};
  std::array<std::uint8_t, formats::kSichstandGroesse> satz{};
  stand.encode(satz);
  platform::RecordFile datei;
  datei.create(formats::stand_datei, formats::kSichstandGroesse);
  datei.write(satz.data());
  datei.close();
  platform::io_result();
}

// A counter from which no set name follows (negative, or at the last number a set name
// can carry) stops the save before anything is written.
void zaehler_am_ende() {
  ui::message_box(std::string("Der Sicherungszähler in "_cp) + std::string(formats::stand_datei) +
                  " steht auf " + std::to_string(stand.zaehler) +
                  std::string("; es kann keine weitere Datensicherung angelegt werden."_cp));
}

// Repeated until the backup drive has room for a set, or the user cancels.
void ziel_vorbereiten(platform::RecordFile& daten) {
  for (;;) {
    laufwerk_pruefen(false);
    if (taste == 27) return;
    platform::create_folder(laufwerk_text() + ":" + std::string(formats::sich_ordner));
    platform::io_result();
    // An unknown amount of free space counts as none.
    const std::int64_t gemeldet = platform::free_bytes(sich_lw);
    if (gemeldet >= 0 && gemeldet - kSatzReserve >= kMindestFrei) {
      sich_name = formats::satz_name(*stand.naechste_nummer());
      daten.create(satz_pfad(formats::kDatenEndung), block_groesse);
      return;
    }
    fehler_melden(9403, 0);
    if (!laufwerk_nochmal_oder_anderes(9414)) return;
  }
}

std::string datei_pfad(const formats::Tdateiinfo& d) {
  return std::string(formats::daten_ordner) + std::string(d.name);
}

// The counting pass of a save: every data file there (optional ones created empty), the
// total of their records. False when a mandatory file is missing.
bool saetze_zaehlen(std::uint64_t& gesamt) {
  gesamt = 0;
  for (const formats::Tdateiinfo& d : formats::datei_tabelle) {
    if (d.name.empty()) continue;
    platform::RecordFile datei;
    datei.open(datei_pfad(d), d.satzlaenge, oeffnungsmodus);
    if (platform::io_result() != 0) {
      if (d.pflicht) {
        fehler_param = d.name;
        fehler_melden(9404, 0);
        return false;
      }
      datei.create(datei_pfad(d), d.satzlaenge);
      io_fehler = platform::io_result();
    }
    gesamt += formats::sich_zaehlung(datei.size());
    if (d.satzlaenge > block_groesse) programmfehler(203);
    datei.close();
    platform::io_result();
  }
  return true;
}

// Writes the block to the set data file; false (after message 9405) when it did not fit.
bool block_schreiben(platform::RecordFile& daten,
                     std::span<const std::uint8_t, block_groesse> block) {
  if (daten.write(block.data())) return true;
  platform::io_result();
  hinweis_zeigen(9405, 0, false);
  return false;
}

// The saving pass of one data file into blocks, with its line of the set's checksum list;
// false when the save must stop.
bool datei_sichern(const formats::Tdateiinfo& d, platform::RecordFile& daten,
                   formats::Tsichdatei& eintrag, formats::ChecksumList& summen) {
  platform::RecordFile datei;
  platform::io_result();
  datei.open(datei_pfad(d), d.satzlaenge, oeffnungsmodus);
  io_fehler = platform::io_result();
  if (io_fehler != 0) return false;
  formats::BlockEncoder bloecke(d, std::span(block_puffer).first<block_groesse>(),
                                [&](auto block) { return block_schreiben(daten, block); });
  // A file too large for a set fails like a block that did not fit the backup drive: the
  // header could not count its blocks, and a set that cannot be restored is no backup.
  const auto zu_gross = [&bloecke] {
    if (bloecke.too_many_blocks()) hinweis_zeigen(9405, 0, false);
    return false;
  };
  const std::span<const std::uint8_t> satz = std::span(satz_puffer).first(d.satzlaenge);
  const std::uint64_t anzahl = datei.size();
  std::uint64_t gelesen = 0;
  while (datei.read(satz_puffer.data())) {
    ++gelesen;
    fortschritt(false);
    if (!bloecke.add(satz)) return zu_gross();
  }
  io_fehler = platform::io_result();
  if (!bloecke.finish()) return zu_gross();
  datei.close();
  platform::io_result();
  // The read loop must have ended at the end of the file, not at a read error; a read
  // that came back short before the last record is no end of the file either.
  if (io_fehler != platform::code::kReadPastEnd || gelesen != anzahl) return false;
  eintrag = bloecke.entry();
  summen.entries.push_back(bloecke.summe());
  return true;
}

// The set's checksum list, written after its data file and before its header. A save
// over an older set of the same number replaces its files in place, one after the other;
// in this order the list beside them is never of another save than both the header and
// the data file while these two belong together, so it fails no sound set. While they do
// not (killed in the middle), the list is that of the header's save until the new data
// file is complete and that of the data file's save afterwards, and the mixed set fails
// its check instead of restoring records into the wrong files.
bool summen_schreiben(const formats::ChecksumList& summen) {
  const std::string text = formats::encode_checksum_list(summen);
  platform::io_result();
  platform::RecordFile datei;
  datei.create(satz_pfad(formats::kSummenEndung), 1);
  const bool ganz =
      datei.block_write(text.data(), static_cast<std::uint32_t>(text.size())) == text.size();
  datei.close();
  io_fehler = platform::io_result();
  return ganz && io_fehler == 0;
}

bool kopf_schreiben() {
  sich_kopf.stempel = 0;
  std::array<std::uint8_t, formats::kSichkopfGroesse> satz{};
  sich_kopf.encode(satz);
  platform::io_result();
  platform::RecordFile kopf;
  kopf.create(satz_pfad(formats::kKopfEndung), formats::kSichkopfGroesse);
  kopf.write(satz.data());
  kopf.close();
  io_fehler = platform::io_result();
  return io_fehler == 0;
}

}  // namespace

Tdatensicherfrm::Tdatensicherfrm()
    : ui::Form("datensicherfrm", "", 549, 231),
      Label4(*this, "Label4", {20, 16, 517, 41}),
      Label1(*this, "Label1", {20, 72, 500, 18}),
      ProgressBar1(*this, "ProgressBar1", {16, 104, 520, 33}),
      Label2(*this, "Label2", {20, 152, 300, 18}),
      Timer1(*this, 10, false) {
  title_bar_buttons = false;
  font = font.with_face("Arial").with_pixels(11);
  Label4.set_font(font.with_pixels(15).with_bold().with_color(ui::colors::kRed));
  Label4.word_wrap = true;
  Label4.set_visible(false);
  const ui::Font navy = font.with_pixels(15).with_color(ui::colors::kNavy);
  Label1.set_font(navy);
  Label2.set_font(navy);
  Label1.set_auto_size(true);
  Label2.set_auto_size(true);
  Timer1.on_timer = [this] { Timer1Timer(); };
  on_activate = [this] { FormActivate(); };
  if (sich_modus) {
    position = Position::designed;
    left = 210;
    top = 164;
  }
}

void Tdatensicherfrm::FormActivate() {
  set_caption(fenster_titel);
  platform::io_result();
  Timer1.set_enabled(true);
}

void Tdatensicherfrm::Timer1Timer() {
  Timer1.set_enabled(false);
  Label1.set_text(beschriftung(9601));
  Label4.set_text(ShortString<160>(beschriftung(9901) + beschriftung(9904)));
  if (sich_modus) {
    sichern();
  } else {
    einlesen();
  }
  set_modal_result(ui::ModalResult::cancel);
  close();
}

bool datensicherung(std::uint16_t titel_nr, bool sicherung, bool abbruch_aus, char laufwerk) {
  ohne_abbruch = abbruch_aus;
  sich_modus = sicherung;
  fenster_titel = ueberschrift(titel_nr);
  sich_lw = laufwerk;
  {
    Tdatensicherfrm fenster;
    const ui::ScopedName name(datensicherfrm, fenster);
    fenster.show_modal();
  }
  sicherung_abgebrochen = !lauf_ok;
  return sicherung_abgebrochen;
}

void fortschritt(bool fertig) {
  ++saetze_fertig;
  const std::int32_t vorher = prozent;
  if (fertig) {
    prozent = 100;
    warten(1000);
  } else {
    prozent = static_cast<std::int32_t>(
        std::min<std::int64_t>(saetze_fertig / std::max<std::int32_t>(teiler, 1), 100));
  }
  if (prozent > 100) prozent = 100;
  if (datensicherfrm && (prozent != vorher || fertig)) {
    datensicherfrm->ProgressBar1.set_position(prozent);
    datensicherfrm->Label2.set_text(zahl_text(prozent, 4) +
                                    (sich_modus ? " % gesichert" : " % eingelesen"));
  }
  const std::uint32_t jetzt = platform::tick_count();
  if (prozent != vorher || fertig || jetzt - zuletzt_gezeigt >= kAntwortzeit) {
    zuletzt_gezeigt = jetzt;
    warten(0);
  }
}

void sichern() {
  saetze_fertig = 0;
  prozent = -1;
  lauf_ok = false;
  platform::io_result();
  if (datensicherfrm) datensicherfrm->Label4.set_visible(!app_lw.empty() && app_lw[0] == sich_lw);

  platform::RecordFile stand_datei;
  if (!stand_lesen(stand_datei, platform::open_mode::kReadWrite)) {
    stand_datei.close();
    stand_neu_anlegen();
    stand_lesen(stand_datei, platform::open_mode::kReadWrite);
  }
  // A save whose number the counter cannot keep would be overwritten by the next one.
  const bool stand_offen = stand_datei.is_open();
  platform::RecordFile daten;
  bool daten_angelegt = false;
  bool summen_angelegt = false;
  bool kopf_angelegt = false;
  sich_kopf = formats::Tsichkopf{};
  formats::ChecksumList summen;
  bool ok = false;
  do {
    if (!stand_offen) break;
    if (!stand.naechste_nummer()) {
      zaehler_am_ende();
      break;
    }
    ziel_vorbereiten(daten);
    if (taste == 27) break;
    daten_angelegt = true;
    std::uint64_t gesamt = 0;
    if (!saetze_zaehlen(gesamt)) break;
    sich_kopf.teiler = formats::sich_teiler(gesamt);
    teiler = sich_kopf.teiler;
    fortschritt(false);
    bool alle = true;
    for (const formats::Tdateiinfo& d : formats::datei_tabelle) {
      if (d.name.empty()) continue;
      ++sich_kopf.anzahl;
      if (!datei_sichern(d, daten, sich_kopf.eintrag[sich_kopf.anzahl - 1], summen)) {
        alle = false;
        break;
      }
    }
    if (!alle) break;
    daten.close();
    platform::io_result();
    summen_angelegt = true;
    if (!summen_schreiben(summen)) break;
    kopf_angelegt = true;
    if (!kopf_schreiben()) break;
    stand.weiter();
    std::array<std::uint8_t, formats::kSichstandGroesse> satz{};
    stand.encode(satz);
    platform::io_result();
    const bool gezaehlt =
        stand_datei.seek(0) && stand_datei.write(satz.data()) && stand_datei.close();
    io_fehler = platform::io_result();
    if (!gezaehlt) break;
    ok = true;
  } while (false);
  lauf_ok = ok;

  hinweis_param = zahl_text(stand.zaehler, 0) + " auf Laufwerk " + laufwerk_text() + " im Ordner " +
                  std::string(formats::sich_ordner.substr(1));
  if (lauf_ok) {
    fortschritt(true);
    hinweis_zeigen(9410, 0, false);
    return;
  }
  hinweis_zeigen(9406, 0, false);
  stand_datei.close();
  // Remove what this run made of the set, so no half set remains.
  if (daten.is_open()) daten.close();
  if (daten_angelegt) platform::delete_file(satz_pfad(formats::kDatenEndung));
  if (summen_angelegt) platform::delete_file(satz_pfad(formats::kSummenEndung));
  if (kopf_angelegt) platform::delete_file(satz_pfad(formats::kKopfEndung));
  io_fehler = platform::io_result();
}

namespace {

// The master data file of the data folder, and the name a restore writes it under: it
// is renamed into place only after every other file of the set is complete, so that an
// interrupted restore never leaves a master data file beside missing or partial files.
// The temporary name is longer than any name a set may hold, so no entry can meet it,
// and a restore simply replaces what an interrupted one left of it.
std::string stamm_pfad() {
  return std::string(formats::daten_ordner) + std::string(formats::stamm_datei);
}
// The master data file is restored under this name and renamed last (docs/recovery.md).
std::string stamm_neu_pfad() { return stamm_pfad() + ".NEU"; }
static_assert(formats::stamm_datei.size() + 4 > formats::kMaxDateiname);

// Recreates the files of the set in the data folder as the set's check rebuilds them.
// Rebuilt records are gathered and written many at a time: one system call per record of
// 41 bytes would cost far more than the decoding. The master data file goes to its
// temporary name; an old one is removed before the first file is touched.
class Wiederherstellung : public formats::SetReceiver {
 public:
  bool begin_file(const formats::Tsichdatei& e) override {
    if (!stamm_entfernt_) {
      platform::io_result();
      platform::delete_file(stamm_pfad());
      io_fehler = platform::io_result();
      if (io_fehler != 0 && io_fehler != platform::code::kFileNotFound) return false;
      // Gone from the disk before the first file changes: a loss of power that brought it
      // back would show the old master data beside files of the set.
      if (!platform::flush_folder(formats::daten_ordner)) {
        io_fehler = platform::io_result();
        return false;
      }
      stamm_entfernt_ = true;
    }
    satzlaenge_ = e.satzlaenge;
    platz_ = schreib_puffer.size() / satzlaenge_;
    gesammelt_ = 0;
    const bool stamm = formats::ist_stamm_pfad(e.pfad.view());
    datei_.create(stamm ? stamm_neu_pfad() : std::string(e.pfad.view()), e.satzlaenge);
    io_fehler = platform::io_result();
    return io_fehler == 0;
  }

  bool record(std::span<const std::uint8_t> satz) override {
    std::copy(satz.begin(), satz.end(), schreib_puffer.begin() + gesammelt_ * satzlaenge_);
    if (++gesammelt_ == platz_ && !schreiben()) return false;
    fortschritt(false);
    return true;
  }

  // The file must be on the disk itself before the master data file may say the data
  // are complete, even if the power fails right after.
  bool end_file() override {
    if (gesammelt_ > 0 && !schreiben()) return false;
    const bool ok = datei_.flush() && datei_.close();
    io_fehler = platform::io_result();
    return ok;
  }

 private:
  bool schreiben() {
    const bool ok = datei_.block_write(schreib_puffer.data(),
                                       static_cast<std::uint32_t>(gesammelt_)) == gesammelt_;
    gesammelt_ = 0;
    io_fehler = platform::io_result();
    return ok;
  }

  platform::RecordFile datei_;
  std::size_t satzlaenge_ = 0;
  std::size_t platz_ = 0;
  std::size_t gesammelt_ = 0;
  bool stamm_entfernt_ = false;
};

// The chosen set's checksum list into `summen`, when the set has one. False when a list is
// there but cannot be read whole or is none: then the set's contents cannot be proved,
// and it is refused like a damaged set.
bool summen_lesen(std::optional<formats::ChecksumList>& summen) {
  summen.reset();
  platform::io_result();
  platform::RecordFile datei;
  if (!datei.open(satz_pfad(formats::kSummenEndung), 1, platform::open_mode::kReadOnly)) {
    io_fehler = platform::io_result();
    return io_fehler == platform::code::kFileNotFound;
  }
  bool ganz = false;
  const formats::ChecksumListRead gelesen =
      formats::read_checksum_list(datei.size(), [&]() -> std::optional<std::string> {
        std::string text(datei.size(), '\0');
        const auto laenge = static_cast<std::uint32_t>(text.size());
        ganz = datei.block_read(text.data(), laenge) == laenge;
        return ganz ? std::optional(std::move(text)) : std::nullopt;
      });
  const bool ok = datei.close() && ganz;
  io_fehler = platform::io_result();
  if (!ok || io_fehler != 0) return false;
  summen = gelesen.list;
  return summen.has_value();
}

// The next block of the chosen set's data file.
bool block_lesen(std::span<std::uint8_t, block_groesse> block) {
  if (satz_datei.read(block.data())) return true;
  io_fehler = platform::io_result();
  return false;
}

}  // namespace

void einlesen() {
  oeffnungsmodus = platform::open_mode::kReadOnly;
  saetze_fertig = 0;
  prozent = -1;
  teiler = 0;
  lauf_ok = false;
  platform::io_result();
  bool ok = false;
  do {
    platform::RecordFile stand_datei;
    if (stand_lesen(stand_datei, oeffnungsmodus)) {
      stand_datei.close();
    } else {
      stand_datei.close();
      if (!stamm_fehlt) {
        hinweis_param = laufwerk_text();
        hinweis_zeigen(9407, 0, true);
        if (taste == 27) break;
      }
      stand_neu_anlegen();
    }
    platform::io_result();
    satz_waehlen();
    if (taste == 27) break;
    sanduhr_ein();
    teiler = sich_kopf.teiler;
    std::optional<formats::ChecksumList> summen;
    if (!summen_lesen(summen)) break;
    // A set that weiherix-medium would call damaged is refused, before its first file is
    // written when the header shows it. With its checksum list, a file whose contents
    // differ is damage too, found once the file is written: the master data file is then
    // removed below, so the data never count as complete.
    {
      Wiederherstellung wiederherstellung;
      if (!formats::check_set(kopf_datei, daten_bytes, block_lesen, &wiederherstellung,
                              summen ? &*summen : nullptr)
               .ok()) {
        break;
      }
    }
    satz_datei.close();
    platform::io_result();
    // Every other file is complete and closed: now the master data file may appear.
    platform::rename_file(stamm_neu_pfad(), stamm_pfad());
    io_fehler = platform::io_result();
    if (io_fehler != 0) break;
    ok = true;
  } while (false);
  lauf_ok = ok;

  sanduhr_aus();
  if (lauf_ok) {
    fortschritt(true);
    hinweis_param = zahl_text(sich_nr, 0) + " von Laufwerk " + laufwerk_text();
    hinweis_zeigen(9415, 0, false);
  } else if (taste == 27) {
    hinweis_zeigen(9408, 0, false);
  } else {
    hinweis_zeigen(9409, 942, false);
    // A failed restore never leaves a master data file behind, nor its temporary file.
    if (satz_datei.is_open()) satz_datei.close();
    platform::delete_file(stamm_pfad());
    platform::delete_file(stamm_neu_pfad());
    platform::io_result();
  }
  if (satz_datei.is_open()) satz_datei.close();
  platform::io_result();
  oeffnungsmodus = platform::open_mode::kReadWrite;
}

}  // namespace weiherix

namespace weiherix {

namespace {

constexpr std::size_t kMaxSaetze = 1000;

struct Tsatzliste {
  std::uint16_t nummer = 0;
  platform::FileStamp zeit;
  ShortString<20> zeit_text;
};

// The sets in the backup folder, oldest first; equal times keep the order of the search.
// Names that begin with "TEI" but are no set names are passed over; of more than 1000
// sets the newest 1000 are kept.
std::vector<Tsatzliste> saetze_auflisten() {
  std::vector<Tsatzliste> liste;
  std::vector<platform::DirEntry> eintraege;
  platform::find_entries(laufwerk_text() + ":" + std::string(formats::sich_ordner) + "\\*.*",
                         platform::attr::kAnyFile, eintraege);
  for (const platform::DirEntry& e : eintraege) {
    // The character after the number's dot tells the kind of set file.
    const std::optional<formats::SetName> name = formats::parse_set_name(e.name);
    if (!name || name->rest.size() < 2) continue;
    // A set's checksum list is no set file; it must not reach the test for an "S" below,
    // which would end the program.
    if (cp1252::equal_ignoring_case(name->rest, formats::kSummenEndung)) continue;
    const char art = cp1252::upper(name->rest[1]);
    if (art == 'S') programmfehler(201);
    // A header file; a "W" name without a number behind it is no set file either.
    if (art == 'W') continue;
    Tsatzliste eintrag{static_cast<std::uint16_t>(name->nummer), e.modified,
                       platform::date_time_text(e.modified)};
    const auto spaeter = std::find_if(liste.begin(), liste.end(),
                                      [&](const Tsatzliste& s) { return s.zeit > eintrag.zeit; });
    liste.insert(spaeter, eintrag);
    if (liste.size() > kMaxSaetze) liste.erase(liste.begin());
  }
  return liste;
}

// The length of a file in bytes; 0 when it cannot be opened.
std::uint64_t datei_bytes(std::string_view pfad) {
  platform::RecordFile datei;
  const std::uint64_t bytes =
      datei.open(pfad, 1, platform::open_mode::kReadOnly) ? datei.size() : 0;
  datei.close();
  platform::io_result();
  return bytes;
}

// Reads the header file of the chosen set: its record and, to tell a longer file from a
// header, one byte more. False when not even the record can be read.
bool kopf_lesen() {
  kopf_datei.assign(formats::kSichkopfGroesse + 1, 0);
  platform::RecordFile kopf;
  std::uint32_t gelesen = 0;
  if (kopf.open(satz_pfad(formats::kKopfEndung), 1, platform::open_mode::kReadOnly)) {
    gelesen = kopf.block_read(kopf_datei.data(), static_cast<std::uint32_t>(kopf_datei.size()));
  }
  const bool ok = kopf.close() && gelesen >= formats::kSichkopfGroesse;
  platform::io_result();
  kopf_datei.resize(gelesen);
  return ok;
}

// Opens the chosen set's data file and reads its header; taste = 27 when that fails.
void satz_oeffnen() {
  sich_name = formats::satz_name(static_cast<std::uint32_t>(sich_nr));
  platform::io_result();
  if (satz_datei.is_open()) satz_datei.close();
  const std::string daten = satz_pfad(formats::kDatenEndung);
  if (!satz_datei.open(daten, block_groesse, platform::open_mode::kReadOnly)) {
    platform::io_result();
    taste = 27;
    return;
  }
  const auto satz =
      kopf_lesen() ? formats::first_bytes<formats::kSichkopfGroesse>(kopf_datei) : std::nullopt;
  if (!satz) {
    satz_datei.close();
    platform::io_result();
    taste = 27;
    return;
  }
  sich_kopf = formats::Tsichkopf::decode(*satz);
  daten_bytes = datei_bytes(daten);
}

}  // namespace

void satz_waehlen() {
  tab_oeffnen(50, Spaltenpositionen{}, "Vorhandene Sicherungen");
  // The drive is probed first and after the user closed the list without a choice; after
  // an empty listing the same or the newly chosen drive is listed at once.
  bool pruefen = true;
  for (;;) {
    if (pruefen) {
      laufwerk_pruefen(true);
      if (taste == 27) break;
    }
    pruefen = true;
    std::vector<Tsatzliste> liste = saetze_auflisten();
    if (liste.empty()) {
      if (!laufwerk_nochmal_oder_anderes(9910)) break;
      pruefen = false;
      continue;
    }
    // A new listing replaces the lines of the one before.
    tab_schliessen();
    tab_oeffnen(50, Spaltenpositionen{}, "Vorhandene Sicherungen");
    for (const Tsatzliste& s : liste) {
      tab_neue_zeile();
      tab_schreiben(1, zahl_text(s.nummer, 5));
      tab_schreiben(10, beschriftung(9802) + ":");
      tab_schreiben(16, s.zeit_text);
      tab_zeile.schluessel = s.nummer;
      tab_zeile_schreiben();
      io_pruefen(201);
    }
    sich_nr = liste.back().nummer;
    Ttabkopf& kopf = tab_kopf_aktuell();
    if (kopf.zeilen > 1) {
      kopf.auswahl_zeile = kopf.zeilen;
      tab_zeigen(0, true, false, false, false);
      if (taste == 27) break;
      if (!tab_gewaehlt) continue;
      sich_nr = tab_zeile.schluessel;
    }
    tab_schliessen();
    satz_oeffnen();
    return;
  }
  tab_schliessen();
}

void sicherung_anfangszustand() {
  satz_datei.close();
  platform::io_result();
  sicherungszustand = Sicherungszustand{};
  laufwerkszustand = Laufwerkszustand{};
  sicherungslauf = Sicherungslauf{};
}

}  // namespace weiherix
