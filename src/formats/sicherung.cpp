/*
 * Converts backup sets between memory and their stored bytes. Header and counter records are
 * encoded field by field at fixed offsets, little-endian, while the counts and lengths inside data
 * blocks are big-endian. On saving, an encoder drops the trailing zeros of each record, packs
 * records into 16384-byte blocks and hands every finished block to a callback; its header entry
 * and checksum line are complete once the last block has gone out. On restoring, the block decoder
 * puts the zeros back, and the path checks decide which names from a header may be used.
 */
#include "formats/sicherung.h"

#include <algorithm>
#include <array>

#include "formats/byte_span.h"
#include "formats/endian.h"
#include "formats/file_name.h"
#include "formats/stamm.h"
#include "text/cp1252.h"

namespace formats {

// The longest record, 15400 bytes, needs 15405 with the count, its length and the spare byte, so
// every file here fits a block. BlockEncoder::add refuses records above 16379 bytes.
const std::array<Tdateiinfo, kDateiSlots> datei_tabelle = {{
    {"STAMM.DAT", kStammSatzLaenge, false, true},
    {"SAMMR.DAT", 83, false, true},
    {"FUTTER.DAT", 93, false, true},
    {"FISCH.DAT", 45, false, true},
    {"ARBEIT.DAT", 41, false, true},
    {"KALK.DAT", 99, false, true},
    {"FETT.DAT", 87, false, true},
    {"TRANSP.DAT", 512, false, true},
    {"TEICHDAT.DAT", kTeichSatzLaenge, false, true},
    {"CHRONIK.DAT", 15400, false, false},
    {"PROTDAT.DAT", 254, true, true},
    {"PROTDAT.IX1", 243, true, true},
    {"PROTDAT.IX2", 201, true, true},
    {"PROTDAT.IX3", 201, true, true},
    {"PROTDAT.IX4", 187, true, true},
    {"PROTDAT.IX5", 201, true, true},
    {"PP.DAT", 1198, false, true},
    {"NAMENDAT.DAT", 462, true, true},
    {"NAMENDAT.IX1", 125, true, true},
    {"NAMENDAT.IX2", 495, true, true},
    {"WASDAT.DAT", 104, true, true},
    {"WASDAT.IX1", 135, true, true},
    {"WASDAT.IX2", 175, true, true},
    {"ERRTEXT.DAT", 266, false, false},
}};

namespace {

// A header record is cut to this length whatever it holds; the bytes behind come back as zeros.
constexpr std::size_t kKopfsatzBehalten = 14;
constexpr std::size_t kMindestLaenge = 3;
// A block: the record count k, then the records, each its stored length L and its bytes.
constexpr std::size_t kOffsetK = 0;
constexpr std::size_t kSizeK = 2;
constexpr std::size_t kOffsetSaetze = kOffsetK + kSizeK;
constexpr std::size_t kSizeL = 2;
// A record is placed only where its full length, its stored length and one spare byte
// fit, so that it always fits a block begun for it.
constexpr std::size_t kPlatzZugabe = kSizeL + 1;

}  // namespace

void Tsichdatei::encode(std::span<std::uint8_t, kSichdateiGroesse> out) const {
  namespace f = sichdatei;
  pfad.encode(out.subspan<f::kOffsetPfad, f::kSizePfad>());
  put_u8(out.subspan<f::kOffsetUnused, f::kSizeUnused>(), 0);
  put_u8(out.subspan<f::kOffsetKopfsatz, f::kSizeKopfsatz>(), kopfsatz);
  put_u16le(out.subspan<f::kOffsetSatzlaenge, f::kSizeSatzlaenge>(), satzlaenge);
  put_u16le(out.subspan<f::kOffsetBloecke, f::kSizeBloecke>(), bloecke);
}

Tsichdatei Tsichdatei::decode(std::span<const std::uint8_t, kSichdateiGroesse> in) {
  namespace f = sichdatei;
  Tsichdatei e;
  e.pfad = f::Pfad::decode(in.subspan<f::kOffsetPfad, f::kSizePfad>());
  e.kopfsatz = get_u8(in.subspan<f::kOffsetKopfsatz, f::kSizeKopfsatz>());
  e.satzlaenge = get_u16le(in.subspan<f::kOffsetSatzlaenge, f::kSizeSatzlaenge>());
  e.bloecke = get_u16le(in.subspan<f::kOffsetBloecke, f::kSizeBloecke>());
  return e;
}

void Tsichkopf::encode(std::span<std::uint8_t, kSichkopfGroesse> out) const {
  namespace f = sichkopf;
  // Clears the unused bytes, including the one between neighbouring entries, which no put below
  // touches.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  put_u8(out.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>(), anzahl);
  put_u32le(out.subspan<f::kOffsetStempel, f::kSizeStempel>(), static_cast<std::uint32_t>(stempel));
  put_u16le(out.subspan<f::kOffsetTeiler, f::kSizeTeiler>(), teiler);
  // All 50 slots are written whatever anzahl says. They start at byte 9 and lie 48 apart, so entry
  // 1 is at 57.
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    eintrag[a].encode(
        out.subspan(f::kOffsetEintrag + a * f::kEintragAbstand).first<kSichdateiGroesse>());
  }
}

Tsichkopf Tsichkopf::decode(std::span<const std::uint8_t, kSichkopfGroesse> in) {
  namespace f = sichkopf;
  Tsichkopf k;
  k.anzahl = get_u8(in.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>());
  k.stempel =
      static_cast<std::int32_t>(get_u32le(in.subspan<f::kOffsetStempel, f::kSizeStempel>()));
  k.teiler = get_u16le(in.subspan<f::kOffsetTeiler, f::kSizeTeiler>());
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    k.eintrag[a] = Tsichdatei::decode(
        in.subspan(f::kOffsetEintrag + a * f::kEintragAbstand).first<kSichdateiGroesse>());
  }
  return k;
}

void Tsichstand::encode(std::span<std::uint8_t, kSichstandGroesse> out) const {
  namespace f = sichstand;
  put_u32le(out.subspan<f::kOffsetZaehler, f::kSizeZaehler>(), static_cast<std::uint32_t>(zaehler));
  for (std::size_t i = 0; i < stempel.size(); ++i) {
    put_u32le(out.subspan(f::kOffsetStempel + i * f::kSizeStempel).first<f::kSizeStempel>(),
              static_cast<std::uint32_t>(stempel[i]));
  }
}

Tsichstand Tsichstand::decode(std::span<const std::uint8_t, kSichstandGroesse> in) {
  namespace f = sichstand;
  Tsichstand s;
  s.zaehler =
      static_cast<std::int32_t>(get_u32le(in.subspan<f::kOffsetZaehler, f::kSizeZaehler>()));
  for (std::size_t i = 0; i < s.stempel.size(); ++i) {
    s.stempel[i] = static_cast<std::int32_t>(
        get_u32le(in.subspan(f::kOffsetStempel + i * f::kSizeStempel).first<f::kSizeStempel>()));
  }
  return s;
}

Tsichstand Tsichstand::from_file(std::span<const std::uint8_t> datei) {
  const auto satz = first_bytes<kSichstandGroesse>(datei);
  return satz ? decode(*satz) : Tsichstand{};
}

std::optional<std::uint32_t> Tsichstand::naechste_nummer() const {
  // A counter of 65534 still gives 65535; at 65535 there is no next number. The counter itself
  // changes only in weiter.
  if (zaehler < 0 || static_cast<std::uint32_t>(zaehler) >= kMaxSatzNummer) return std::nullopt;
  return static_cast<std::uint32_t>(zaehler) + 1;
}

void Tsichstand::weiter() {
  // Stamps 1, 2, 3, 4, 5 become 2, 3, 4, 5, 0: the first is dropped and the last place is free for
  // the new set.
  std::copy(stempel.begin() + 1, stempel.end(), stempel.begin());
  stempel.back() = 0;
  if (zaehler == 9998) zaehler = 0;
  ++zaehler;
}

std::uint16_t sich_teiler(std::uint64_t saetze) {
  // 99 records give 1, 250 give 2. The clamp must come before the cast, which would turn 65536
  // into 0.
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(saetze / 100, 1, 65535));
}

std::string satz_name(std::uint32_t nummer) {
  std::string name = std::string(sich_praefix) + std::to_string(nummer);
  while (name.size() < 8) name.insert(3, "0");
  return name;
}

// "tei00012.W01" gives 12 and ".W01". The rest is a view into `name`, so it is valid only as long
// as the caller's characters are.
std::optional<SetName> parse_set_name(std::string_view name) {
  constexpr std::size_t kStellen = 5;
  const std::size_t praefix = sich_praefix.size();
  if (name.size() < praefix + kStellen ||
      !cp1252::equal_ignoring_case(name.substr(0, praefix), sich_praefix)) {
    return std::nullopt;
  }
  SetName result;
  for (char c : name.substr(praefix, kStellen)) {
    if (c < '0' || c > '9') return std::nullopt;
    result.nummer = result.nummer * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (result.nummer > kMaxSatzNummer) return std::nullopt;
  result.rest = name.substr(praefix + kStellen);
  return result;
}

// Keeps a reference to `datei` and a view of `block`, so both must outlive the encoder, and the
// block's bytes are overwritten from here on.
BlockEncoder::BlockEncoder(const Tdateiinfo& datei, std::span<std::uint8_t, block_groesse> block,
                           BlockOut out)
    : datei_(datei), block_(block), out_(std::move(out)) {
  begin_block();
}

void BlockEncoder::begin_block() {
  // Without this, the space behind the last record would carry bytes of the block before. erster_
  // is not reset, since it belongs to the file and not to the block.
  std::fill(block_.begin(), block_.end(), std::uint8_t{0});
  p_ = kOffsetSaetze;
  k_ = 0;
}

bool BlockEncoder::add(std::span<const std::uint8_t> record) {
  const std::size_t satzlaenge = datei_.satzlaenge;
  if (record.size() != satzlaenge || kOffsetSaetze + kPlatzZugabe + satzlaenge > block_groesse) {
    return false;
  }
  // The test uses the full record length, not the trimmed one, so a block may close although the
  // trimmed record would fit. With 15400-byte records another is placed only while p_ is at most
  // 981. An empty block always passes, given the check above.
  if (p_ + satzlaenge + kPlatzZugabe > block_groesse) {
    if (!block_ausgeben()) return false;
    begin_block();
  }
  std::size_t laenge = kKopfsatzBehalten;
  if (!(erster_ && datei_.kopfsatz)) {
    // Counts the bytes up to the last nonzero one: 7, 0, 5, 2, 0, 0 gives 4. A record of zeros
    // gives 0, which is raised to 3.
    const auto letztes =
        std::find_if(record.rbegin(), record.rend(), [](std::uint8_t b) { return b != 0; });
    laenge =
        std::max<std::size_t>(static_cast<std::size_t>(record.rend() - letztes), kMindestLaenge);
  }
  // Only records shorter than any of the application's could be shorter than that.
  laenge = std::min(laenge, satzlaenge);
  erster_ = false;
  // Summed as decode_block rebuilds it: the stored bytes, then zeros.
  static constexpr std::array<std::uint8_t, puffer_groesse> kNullen{};
  // For a header record this differs from summing the original, whose bytes after the 14th are not
  // kept.
  summe_.add(record.first(laenge));
  summe_.add(std::span(kNullen).first(satzlaenge - laenge));
  put_u16be(block_.subspan(p_).first<kSizeL>(), static_cast<std::uint16_t>(laenge));
  std::copy_n(record.begin(), laenge, block_.begin() + p_ + kSizeL);
  p_ += kSizeL + laenge;
  // The count is renewed with every record, so the block can be handed out at any moment.
  put_u16be(block_.subspan<kOffsetK, kSizeK>(), ++k_);
  return true;
}

bool BlockEncoder::finish() {
  if (k_ == 0) return true;
  if (!block_ausgeben()) return false;
  // Sets the count back to zero, so a second finish writes nothing.
  begin_block();
  return true;
}

bool BlockEncoder::block_ausgeben() {
  // Checked before writing, so no block goes out that the 16-bit count in the header entry could
  // not hold.
  if (bloecke_ >= kMaxBloecke) {
    zu_viele_ = true;
    return false;
  }
  if (!out_(block_)) return false;
  ++bloecke_;
  return true;
}

// Call it after finish, or the last block is missing from the count.
Tsichdatei BlockEncoder::entry() const {
  return {std::string(daten_ordner) + std::string(datei_.name),
          static_cast<std::uint8_t>(datei_.kopfsatz ? 1 : 0), datei_.satzlaenge,
          static_cast<std::uint16_t>(bloecke_)};
}

ChecksumEntry BlockEncoder::summe() const {
  return {0, std::string(datei_.name), summe_.length(), summe_.sum()};
}

// Every record is rebuilt in the same buffer, so `satz` must copy what it wants to keep. Damage
// found midway gives false after earlier records were already handed over, and a stop by `satz`
// gives true, just like a complete block.
bool decode_block(std::span<const std::uint8_t, block_groesse> block, std::uint16_t satzlaenge,
                  std::span<std::uint8_t> record,
                  const std::function<bool(std::span<const std::uint8_t>)>& satz,
                  std::uint32_t* kurz) {
  if (satzlaenge == 0 || satzlaenge > puffer_groesse || satzlaenge > record.size()) return false;
  const std::span<std::uint8_t> rebuilt = record.first(satzlaenge);
  const std::uint16_t k = get_u16be(block.subspan<kOffsetK, kSizeK>());
  std::size_t p = kOffsetSaetze;
  for (std::uint16_t i = 0; i < k; ++i) {
    // The length field must lie inside the block before it is read, and the bytes it announces
    // before they are copied.
    if (p + kSizeL > block_groesse) return false;
    const std::size_t laenge = get_u16be(block.subspan(p).first<kSizeL>());
    p += kSizeL;
    if (laenge > satzlaenge || p + laenge > block_groesse) return false;
    if (kurz && laenge < std::min<std::size_t>(kMindestLaenge, satzlaenge)) ++*kurz;
    const auto gespeichert = block.subspan(p, laenge);
    std::copy(gespeichert.begin(), gespeichert.end(), rebuilt.begin());
    // Also wipes what a longer record before this one left in the buffer.
    std::fill(rebuilt.begin() + static_cast<std::ptrdiff_t>(laenge), rebuilt.end(),
              std::uint8_t{0});
    p += laenge;
    if (!satz(rebuilt)) return true;
  }
  return true;
}

// Skips the folder by its length without comparing it, hence the need for pfad_fehler first.
bool ist_stamm_pfad(std::string_view pfad) {
  return pfad.size() > daten_ordner.size() &&
         cp1252::equal_ignoring_case(pfad.substr(daten_ordner.size()), stamm_datei);
}

std::optional<Problem> pfad_fehler(std::string_view pfad) {
  if (pfad.size() <= daten_ordner.size() ||
      !cp1252::equal_ignoring_case(pfad.substr(0, daten_ordner.size()), daten_ordner)) {
    return Problem{.text = "not in the data folder"};
  }
  const std::string_view name = pfad.substr(daten_ordner.size());
  // A separator, a colon or a dot name could lead out of the data folder.
  if (name.find_first_of("\\/:") != std::string_view::npos || name == "." || name == "..") {
    return Problem{.text = "not a plain file name"};
  }
  if (name.find('\0') != std::string_view::npos) return Problem{.text = "a NUL byte in the name"};
  if (name.size() > kMaxDateiname) {
    return Problem{.text = "name longer than " + std::to_string(kMaxDateiname) + " characters"};
  }
  return plain_name_problem(name);
}

}  // namespace formats
