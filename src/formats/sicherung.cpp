#include "formats/sicherung.h"

#include <algorithm>

#include "formats/endian.h"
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
constexpr std::size_t kEintraegeAb = 1 + 4 + 1 + 2 + 1;
constexpr std::size_t kKopfsatzBehalten = 14;
}  // namespace

void Tsichkopf::encode(std::uint8_t* out) const {
  std::fill_n(out, kSichkopfGroesse, std::uint8_t{0});
  out[0] = anzahl;
  put_u32le(out + 1, static_cast<std::uint32_t>(stempel));
  put_u16le(out + 6, teiler);
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    std::uint8_t* e = out + kEintraegeAb + a * kSichdateiAbstand;
    eintrag[a].pfad.encode(e);
    e[42] = eintrag[a].kopfsatz;
    put_u16le(e + 43, eintrag[a].satzlaenge);
    put_u16le(e + 45, eintrag[a].bloecke);
  }
}

Tsichkopf Tsichkopf::decode(const std::uint8_t* in) {
  Tsichkopf k;
  k.anzahl = in[0];
  k.stempel = static_cast<std::int32_t>(get_u32le(in + 1));
  k.teiler = get_u16le(in + 6);
  for (std::size_t a = 0; a < kDateiSlots; ++a) {
    const std::uint8_t* e = in + kEintraegeAb + a * kSichdateiAbstand;
    k.eintrag[a].pfad = ShortString<40>::decode(e);
    k.eintrag[a].kopfsatz = e[42];
    k.eintrag[a].satzlaenge = get_u16le(e + 43);
    k.eintrag[a].bloecke = get_u16le(e + 45);
  }
  return k;
}

void Tsichstand::encode(std::uint8_t* out) const {
  put_u32le(out, static_cast<std::uint32_t>(zaehler));
  for (std::size_t i = 0; i < stempel.size(); ++i) {
    put_u32le(out + 4 + 4 * i, static_cast<std::uint32_t>(stempel[i]));
  }
}

Tsichstand Tsichstand::decode(const std::uint8_t* in) {
  Tsichstand s;
  s.zaehler = static_cast<std::int32_t>(get_u32le(in));
  for (std::size_t i = 0; i < s.stempel.size(); ++i) {
    s.stempel[i] = static_cast<std::int32_t>(get_u32le(in + 4 + 4 * i));
  }
  return s;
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

Blockschreiber::Blockschreiber(std::uint8_t* block, std::uint16_t satzlaenge, bool kopfsatz)
    : block_(block), satzlaenge_(satzlaenge), kopfsatz_(kopfsatz) {
  neuer_block();
}

bool Blockschreiber::voll() const {
  // The full record length counts, so a record always fits a block begun for it.
  return p_ + satzlaenge_ + 3 > block_groesse;
}

void Blockschreiber::neuer_block() {
  std::fill_n(block_, block_groesse, std::uint8_t{0});
  p_ = 2;
  k_ = 0;
}

bool Blockschreiber::leer() const { return p_ == 2; }

void Blockschreiber::satz(const std::uint8_t* record) {
  std::size_t laenge = 0;
  if (erster_ && kopfsatz_) {
    laenge = kKopfsatzBehalten;
  } else {
    for (std::size_t i = satzlaenge_; i > 0; --i) {
      if (record[i - 1] != 0) {
        laenge = i;
        break;
      }
    }
    laenge = std::max<std::size_t>(laenge, 3);
  }
  erster_ = false;
  put_u16be(block_ + p_, static_cast<std::uint16_t>(laenge));
  std::copy_n(record, laenge, block_ + p_ + 2);
  p_ += 2 + laenge;
  put_u16be(block_, ++k_);
}

bool block_lesen(const std::uint8_t* block, std::uint16_t satzlaenge, std::uint8_t* record,
                 const std::function<bool()>& satz) {
  if (satzlaenge == 0 || satzlaenge > puffer_groesse) return false;
  const std::uint16_t k = get_u16be(block);
  std::size_t p = 2;
  for (std::uint16_t i = 0; i < k; ++i) {
    if (p + 2 > block_groesse) return false;
    const std::size_t laenge = get_u16be(block + p);
    if (laenge > satzlaenge || p + 2 + laenge > block_groesse) return false;
    std::fill_n(record, satzlaenge, std::uint8_t{0});
    std::copy_n(block + p + 2, laenge, record);
    p += 2 + laenge;
    if (!satz()) return true;
  }
  return true;
}

std::string pfad_fehler(std::string_view pfad) {
  if (pfad.size() <= daten_ordner.size() ||
      !cp1252::equal_ignoring_case(pfad.substr(0, daten_ordner.size()), daten_ordner)) {
    return "not in the data folder";
  }
  const std::string_view name = pfad.substr(daten_ordner.size());
  if (name.find_first_of("\\/:") != std::string_view::npos || name == "." || name == "..") {
    return "not a plain file name";
  }
  return {};
}

}  // namespace formats
