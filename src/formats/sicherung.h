// Backup sets of the application's data files: the table of data files, the set header
// (".W01"), the blocks of the set data file (".001") and the set counter. The layouts
// are in docs/formats/backup-sets.md; the setup's restore and weiherix-medium share them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/problem.h"
#include "formats/stamm.h"
#include "text/short_string.h"

namespace formats {

inline constexpr std::string_view sich_praefix = "TEI";
inline constexpr std::string_view daten_ordner = "\\WWEIHERIXD\\TEICH\\";
inline constexpr std::string_view sich_ordner = "\\WSICH-WEIHERIXD";
inline constexpr std::string_view stand_datei = "\\WWEIHERIXD\\ss.dat";
// The set's data folder is the one the setup's own data paths lie in.
static_assert(daten_ordner.starts_with(kProgrammOrdner) && kStammDatei.starts_with(daten_ordner) &&
              kTeichDatei.starts_with(daten_ordner) && stand_datei.starts_with(kProgrammOrdner));
inline constexpr std::string_view stamm_datei = "STAMM.DAT";
inline constexpr std::size_t block_groesse = 16384;
inline constexpr std::size_t puffer_groesse = 64512;
inline constexpr std::size_t kDateiSlots = 50;

// One data file of the application.
struct Tdateiinfo {
  std::string_view name;  // inside daten_ordner; empty = unused slot
  std::uint16_t satzlaenge = 0;
  bool kopfsatz = false;  // the first record is a header of which a set keeps 14 bytes
  bool pflicht = false;   // must exist for a save
};

// The 24 data files in the order a set holds them, then 26 unused slots.
extern const std::array<Tdateiinfo, kDateiSlots> datei_tabelle;

// Where the fields of the records below lie: each offset is the sum of the fields before
// it, so the layouts read as the tables of docs/formats/backup-sets.md.
namespace sichdatei {
using Pfad = ShortString<40>;
inline constexpr std::size_t kOffsetPfad = 0;  // the length byte, then 40 characters
inline constexpr std::size_t kSizePfad = Pfad::kEncodedSize;
inline constexpr std::size_t kOffsetUnused = kOffsetPfad + kSizePfad;
inline constexpr std::size_t kSizeUnused = 1;
inline constexpr std::size_t kOffsetKopfsatz = kOffsetUnused + kSizeUnused;
inline constexpr std::size_t kSizeKopfsatz = 1;
inline constexpr std::size_t kOffsetSatzlaenge = kOffsetKopfsatz + kSizeKopfsatz;
inline constexpr std::size_t kSizeSatzlaenge = 2;
inline constexpr std::size_t kOffsetBloecke = kOffsetSatzlaenge + kSizeSatzlaenge;
inline constexpr std::size_t kSizeBloecke = 2;
}  // namespace sichdatei
inline constexpr std::size_t kSichdateiGroesse =
    sichdatei::kOffsetBloecke + sichdatei::kSizeBloecke;
static_assert(kSichdateiGroesse == 47);

namespace sichkopf {
inline constexpr std::size_t kOffsetAnzahl = 0;
inline constexpr std::size_t kSizeAnzahl = 1;
inline constexpr std::size_t kOffsetStempel = kOffsetAnzahl + kSizeAnzahl;
inline constexpr std::size_t kSizeStempel = 4;
inline constexpr std::size_t kOffsetUnused1 = kOffsetStempel + kSizeStempel;
inline constexpr std::size_t kSizeUnused1 = 1;
inline constexpr std::size_t kOffsetTeiler = kOffsetUnused1 + kSizeUnused1;
inline constexpr std::size_t kSizeTeiler = 2;
inline constexpr std::size_t kOffsetUnused2 = kOffsetTeiler + kSizeTeiler;
inline constexpr std::size_t kSizeUnused2 = 1;
// Entry a (0-based) lies at kOffsetEintrag + a * kEintragAbstand: every entry but the
// last of the 50 has one unused byte behind it.
inline constexpr std::size_t kOffsetEintrag = kOffsetUnused2 + kSizeUnused2;
inline constexpr std::size_t kEintragAbstand = kSichdateiGroesse + 1;
}  // namespace sichkopf
inline constexpr std::size_t kSichkopfGroesse =
    sichkopf::kOffsetEintrag + (kDateiSlots - 1) * sichkopf::kEintragAbstand + kSichdateiGroesse;
static_assert(kSichkopfGroesse == 2408);

namespace sichstand {
inline constexpr std::size_t kOffsetZaehler = 0;
inline constexpr std::size_t kSizeZaehler = 4;
// Stamp i (0-based) lies at kOffsetStempel + i * kSizeStempel.
inline constexpr std::size_t kOffsetStempel = kOffsetZaehler + kSizeZaehler;
inline constexpr std::size_t kSizeStempel = 4;
inline constexpr std::size_t kStempelAnzahl = 5;
}  // namespace sichstand
inline constexpr std::size_t kSichstandGroesse =
    sichstand::kOffsetStempel + sichstand::kStempelAnzahl * sichstand::kSizeStempel;
static_assert(kSichstandGroesse == 24);

// One file of a set, as its header lists it.
struct Tsichdatei {
  sichdatei::Pfad pfad;  // daten_ordner + name, without drive
  std::uint8_t kopfsatz = 0;
  std::uint16_t satzlaenge = 0;
  std::uint16_t bloecke = 0;

  void encode(std::span<std::uint8_t, kSichdateiGroesse> out) const;  // unused byte zero
  // A path length byte above 40 counts as 40 here; check_set refuses such an entry.
  static Tsichdatei decode(std::span<const std::uint8_t, kSichdateiGroesse> in);

  bool operator==(const Tsichdatei&) const = default;
};

struct Tsichkopf {
  std::uint8_t anzahl = 0;
  std::int32_t stempel = 0;
  std::uint16_t teiler = 0;
  std::array<Tsichdatei, kDateiSlots> eintrag;

  void encode(std::span<std::uint8_t, kSichkopfGroesse> out) const;  // unused bytes zero
  static Tsichkopf decode(std::span<const std::uint8_t, kSichkopfGroesse> in);

  bool operator==(const Tsichkopf&) const = default;
};

// The set counter file: the number of the last set written and five stamps.
struct Tsichstand {
  std::int32_t zaehler = 0;
  std::array<std::int32_t, sichstand::kStempelAnzahl> stempel{};

  void encode(std::span<std::uint8_t, kSichstandGroesse> out) const;
  static Tsichstand decode(std::span<const std::uint8_t, kSichstandGroesse> in);
  // The counter in the bytes of its file: a file too short for the record counts as all
  // zeros, as the setup then makes it anew.
  static Tsichstand from_file(std::span<const std::uint8_t> datei);
  // The number of the next set: the counter plus one. Nothing when the counter is
  // negative or already at kMaxSatzNummer, since no set name could follow it.
  std::optional<std::uint32_t> naechste_nummer() const;
  // After a save: the stamps move down, the newest gets 0, the counter goes on (9998 is
  // followed by 1, since set 9999 is the last the counter names).
  void weiter();

  bool operator==(const Tsichstand&) const = default;
};

// What a file of `saetze` records counts toward the progress divisor of a save: its
// records, or 1 when it is empty.
inline std::uint64_t sich_zaehlung(std::uint64_t saetze) { return saetze == 0 ? 1 : saetze; }
// The header's progress divisor for a save of `saetze` records, each file counted by
// sich_zaehlung: saetze div 100, at least 1. It stays at 65535 for
// huge saves, since cutting it to 16 bits could give the 0 that marks a damaged set.
std::uint16_t sich_teiler(std::uint64_t saetze);

// "TEI" and the number in five digits: 12 gives "TEI00012".
std::string satz_name(std::uint32_t nummer);

// The two files of a set: its data and its header.
inline constexpr std::string_view kDatenEndung = ".001";
inline constexpr std::string_view kKopfEndung = ".W01";
// The set's checksum list beside them: the length and the checksum of every file as a
// restore rebuilds it, in the layout of the medium's list (checksums.h), one line "-" per
// file named as the header names it, without the data folder.
inline constexpr std::string_view kSummenEndung = ".SUM";
inline constexpr std::uint32_t kMaxSatzNummer = 65535;
// The most blocks a header entry can count (16 bits).
inline constexpr std::uint32_t kMaxBloecke = 65535;

// A name that begins like a set file, in any case: "TEI", five digits giving a number up
// to kMaxSatzNummer; `rest` is what follows ("." and the extension for a set file).
struct SetName {
  std::uint32_t nummer = 0;
  std::string_view rest;
};
std::optional<SetName> parse_set_name(std::string_view name);

// Packs the records of one data file into blocks of a set: a big-endian record count,
// then per record its stored length (big-endian) and its first bytes, up to its last byte
// that is not zero (at least 3; 14 for the header record of a kopfsatz file). Every block
// that is full, and the last one, goes to `out`; a file without records has no block.
// A file that would need more than kMaxBloecke blocks is refused at its next block, since
// its header entry could not count them.
class BlockEncoder {
 public:
  // Writes a block to the set data file; false when it could not.
  using BlockOut = std::function<bool(std::span<const std::uint8_t, block_groesse>)>;

  BlockEncoder(const Tdateiinfo& datei, std::span<std::uint8_t, block_groesse> block, BlockOut out);
  // False when the record is not satzlaenge bytes long, cannot fit a block, or a full
  // block could not be written or counted.
  bool add(std::span<const std::uint8_t> record);
  // Writes the last block if it holds a record; false when it could not.
  bool finish();
  std::uint32_t blocks() const { return bloecke_; }
  // The last add or finish failed because the file needs more than kMaxBloecke blocks.
  bool too_many_blocks() const { return zu_viele_; }
  // The file's header entry: its path in the data folder, flag, record length, blocks.
  Tsichdatei entry() const;
  // The file's line of the set's checksum list: the length and the checksum of the
  // records added so far as a restore rebuilds them (a header record with its 14 bytes).
  ChecksumEntry summe() const;

 private:
  void begin_block();
  // Hands the full block to out_ and counts it; false when it cannot be counted or written.
  bool block_ausgeben();

  const Tdateiinfo& datei_;
  std::span<std::uint8_t, block_groesse> block_;
  BlockOut out_;
  std::size_t p_ = 0;  // the next free offset in the block, set by begin_block
  std::uint16_t k_ = 0;
  std::uint32_t bloecke_ = 0;
  bool erster_ = true;
  bool zu_viele_ = false;
  ChecksumHasher summe_;
};

// Rebuilds the records of one block in `record`: each is its stored bytes followed by
// zeros up to satzlaenge, handed to `satz` as the first satzlaenge bytes of `record`;
// `satz` may stop the block by answering false. Returns false for a damaged block (an
// entry that does not fit, a stored length above satzlaenge) or a satzlaenge outside 1 to
// puffer_groesse or beyond `record`; nothing outside the block is read then. With `kurz`,
// counts there the records stored shorter than a save stores any (3 bytes, or the whole
// record when it is shorter): such a block was not written by a save.
bool decode_block(std::span<const std::uint8_t, block_groesse> block, std::uint16_t satzlaenge,
                  std::span<std::uint8_t> record,
                  const std::function<bool(std::span<const std::uint8_t>)>& satz,
                  std::uint32_t* kurz = nullptr);

// The longest name of a data file: eight characters, a dot and an extension of three.
inline constexpr std::size_t kMaxDateiname = 8 + 1 + 3;

// Why a header entry's path must not be restored, or nothing: it must be daten_ordner
// followed by a plain file name (see plain_name_problem) of at most kMaxDateiname
// characters, without a NUL byte.
std::optional<Problem> pfad_fehler(std::string_view pfad);

// True when a header entry's path (one that passed pfad_fehler) names the master data
// file, in any case. A restore puts that file in place last: it is the application's
// sign that its data are there.
bool ist_stamm_pfad(std::string_view pfad);

}  // namespace formats
