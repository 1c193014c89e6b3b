#include "formats/sicherung.h"

#include <algorithm>

#include "formats/byte_span.h"
#include "formats/endian.h"
#include "formats/file_name.h"
#include "formats/stamm.h"
#include "text/cp1252.h"

namespace formats {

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

constexpr std::size_t kKopfsatzBehalten = 14;
constexpr std::size_t kMindestLaenge = 3;
constexpr std::size_t kZaehlerGroesse = 2;  // k and each L: 16 bits
// A record is placed only where its full length, its stored length and one spare byte
// fit, so that it always fits a block begun for it.
constexpr std::size_t kPlatzZugabe = kZaehlerGroesse + 1;

}  // namespace

void Tsichkopf::encode(std::span<std::uint8_t, kSichkopfGroesse> out) const {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  out[0] = anzahl;
  put_u32le(out.subspan<1, 4>(), static_cast<std::uint32_t>(stempel));
  put_u16le(out.subspan<6, 2>(), teiler);
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    const std::span<std::uint8_t, kSichdateiGroesse> e =
        out.subspan(kSichdateiAb + a * kSichdateiAbstand).first<kSichdateiGroesse>();
    eintrag[a].pfad.encode(e.first<ShortString<40>::kEncodedSize>());
    e[42] = eintrag[a].kopfsatz;
    put_u16le(e.subspan<43, 2>(), eintrag[a].satzlaenge);
    put_u16le(e.subspan<45, 2>(), eintrag[a].bloecke);
  }
}

Tsichkopf Tsichkopf::decode(std::span<const std::uint8_t, kSichkopfGroesse> in) {
  Tsichkopf k;
  k.anzahl = in[0];
  k.stempel = static_cast<std::int32_t>(get_u32le(in.subspan<1, 4>()));
  k.teiler = get_u16le(in.subspan<6, 2>());
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    const std::span<const std::uint8_t, kSichdateiGroesse> e =
        in.subspan(kSichdateiAb + a * kSichdateiAbstand).first<kSichdateiGroesse>();
    k.eintrag[a].pfad = ShortString<40>::decode(e.first<ShortString<40>::kEncodedSize>());
    k.eintrag[a].kopfsatz = e[42];
    k.eintrag[a].satzlaenge = get_u16le(e.subspan<43, 2>());
    k.eintrag[a].bloecke = get_u16le(e.subspan<45, 2>());
  }
  return k;
}

void Tsichstand::encode(std::span<std::uint8_t, kSichstandGroesse> out) const {
  put_u32le(out.subspan<0, 4>(), static_cast<std::uint32_t>(zaehler));
  for (std::size_t i = 0; i < stempel.size(); ++i) {
    put_u32le(out.subspan(4 + 4 * i).first<4>(), static_cast<std::uint32_t>(stempel[i]));
  }
}

Tsichstand Tsichstand::decode(std::span<const std::uint8_t, kSichstandGroesse> in) {
  Tsichstand s;
  s.zaehler = static_cast<std::int32_t>(get_u32le(in.subspan<0, 4>()));
  for (std::size_t i = 0; i < s.stempel.size(); ++i) {
    s.stempel[i] = static_cast<std::int32_t>(get_u32le(in.subspan(4 + 4 * i).first<4>()));
  }
  return s;
}

Tsichstand Tsichstand::from_file(std::span<const std::uint8_t> datei) {
  const auto satz = first_bytes<kSichstandGroesse>(datei);
  return satz ? decode(*satz) : Tsichstand{};
}

std::optional<std::uint32_t> Tsichstand::naechste_nummer() const {
  if (zaehler < 0 || static_cast<std::uint32_t>(zaehler) >= kMaxSatzNummer) return std::nullopt;
  return static_cast<std::uint32_t>(zaehler) + 1;
}

void Tsichstand::weiter() {
  std::copy(stempel.begin() + 1, stempel.end(), stempel.begin());
  stempel[4] = 0;
  if (zaehler == 9998) zaehler = 0;
  ++zaehler;
}

std::uint16_t sich_teiler(std::uint64_t saetze) {
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(saetze / 100, 1, 65535));
}

std::string satz_name(std::uint32_t nummer) {
  std::string name = std::string(sich_praefix) + std::to_string(nummer);
  while (name.size() < 8) name.insert(3, "0");
  return name;
}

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

BlockEncoder::BlockEncoder(const Tdateiinfo& datei, std::span<std::uint8_t, block_groesse> block,
                           BlockOut out)
    : datei_(datei), block_(block), out_(std::move(out)) {
  begin_block();
}

void BlockEncoder::begin_block() {
  std::fill(block_.begin(), block_.end(), std::uint8_t{0});
  p_ = kZaehlerGroesse;
  k_ = 0;
}

bool BlockEncoder::add(std::span<const std::uint8_t> record) {
  const std::size_t satzlaenge = datei_.satzlaenge;
  if (record.size() != satzlaenge || kZaehlerGroesse + kPlatzZugabe + satzlaenge > block_groesse) {
    return false;
  }
  if (p_ + satzlaenge + kPlatzZugabe > block_groesse) {
    if (!block_ausgeben()) return false;
    begin_block();
  }
  std::size_t laenge = kKopfsatzBehalten;
  if (!(erster_ && datei_.kopfsatz)) {
    const auto letztes =
        std::find_if(record.rbegin(), record.rend(), [](std::uint8_t b) { return b != 0; });
    laenge =
        std::max<std::size_t>(static_cast<std::size_t>(record.rend() - letztes), kMindestLaenge);
  }
  // Only records shorter than any of the application's could be shorter than that.
  laenge = std::min(laenge, satzlaenge);
  erster_ = false;
  put_u16be(block_.subspan(p_).first<2>(), static_cast<std::uint16_t>(laenge));
  std::copy_n(record.begin(), laenge, block_.begin() + p_ + kZaehlerGroesse);
  p_ += kZaehlerGroesse + laenge;
  put_u16be(block_.subspan<0, 2>(), ++k_);
  return true;
}

bool BlockEncoder::finish() {
  if (k_ == 0) return true;
  if (!block_ausgeben()) return false;
  begin_block();
  return true;
}

bool BlockEncoder::block_ausgeben() {
  if (bloecke_ >= kMaxBloecke) {
    zu_viele_ = true;
    return false;
  }
  if (!out_(block_)) return false;
  ++bloecke_;
  return true;
}

Tsichdatei BlockEncoder::entry() const {
  return {std::string(daten_ordner) + std::string(datei_.name),
          static_cast<std::uint8_t>(datei_.kopfsatz ? 1 : 0), datei_.satzlaenge,
          static_cast<std::uint16_t>(bloecke_)};
}

bool decode_block(std::span<const std::uint8_t, block_groesse> block, std::uint16_t satzlaenge,
                  std::span<std::uint8_t> record,
                  const std::function<bool(std::span<const std::uint8_t>)>& satz,
                  std::uint32_t* kurz) {
  if (satzlaenge == 0 || satzlaenge > puffer_groesse || satzlaenge > record.size()) return false;
  const std::span<std::uint8_t> rebuilt = record.first(satzlaenge);
  const std::uint16_t k = get_u16be(block.subspan<0, 2>());
  std::size_t p = kZaehlerGroesse;
  for (std::uint16_t i = 0; i < k; ++i) {
    if (p + kZaehlerGroesse > block_groesse) return false;
    const std::size_t laenge = get_u16be(block.subspan(p).first<2>());
    p += kZaehlerGroesse;
    if (laenge > satzlaenge || p + laenge > block_groesse) return false;
    if (kurz && laenge < std::min<std::size_t>(kMindestLaenge, satzlaenge)) ++*kurz;
    const auto gespeichert = block.subspan(p, laenge);
    std::copy(gespeichert.begin(), gespeichert.end(), rebuilt.begin());
    std::fill(rebuilt.begin() + static_cast<std::ptrdiff_t>(laenge), rebuilt.end(),
              std::uint8_t{0});
    p += laenge;
    if (!satz(rebuilt)) return true;
  }
  return true;
}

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
