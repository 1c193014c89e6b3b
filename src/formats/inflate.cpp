#include "formats/inflate.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

// A match reaches at most 32 KiB back and is at most 258 bytes long.
constexpr std::size_t kFenster = 32 * 1024;
constexpr std::size_t kLaengsterTreffer = 258;
// Expanded bytes are handed on in pieces of up to this many.
constexpr std::size_t kStueck = 224 * 1024;

constexpr unsigned kMaxBits = 15;
constexpr int kKeinCode = -1;

// Length symbols 257..285: the shortest length of each and the extra bits that follow it.
constexpr std::uint16_t kLaengeBasis[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                            67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLaengeExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbols 0..29 likewise.
constexpr std::uint16_t kAbstandBasis[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kAbstandExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of its code length code.
constexpr std::uint8_t kLaengenFolge[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// The canonical code of the `laengen` of its symbols (0: the symbol has no code). A code
// whose lengths ask for more codes than there are is refused, and so is one that leaves
// codes unused, unless it is no code at all or a single code of one bit (for a block with
// one distance); a code length code is never incomplete.
bool baue(Inflater::Code& code, std::span<const std::uint8_t> laengen, bool code_laengen) {
  code.anzahl.fill(0);
  for (const std::uint8_t l : laengen) ++code.anzahl[l];
  code.anzahl[0] = 0;
  int frei = 1;
  unsigned laengste = 0;
  for (unsigned l = 1; l <= kMaxBits; ++l) {
    frei = 2 * frei - code.anzahl[l];
    if (frei < 0) return false;
    if (code.anzahl[l] != 0) laengste = l;
  }
  if (frei > 0 && laengste != 0 && (code_laengen || laengste != 1)) return false;

  std::array<std::uint16_t, kMaxBits + 1> naechster{};
  for (unsigned l = 1; l < kMaxBits; ++l) {
    naechster[l + 1] = static_cast<std::uint16_t>(naechster[l] + code.anzahl[l]);
  }
  for (std::size_t s = 0; s < laengen.size(); ++s) {
    if (laengen[s] != 0) code.symbole[naechster[laengen[s]]++] = static_cast<std::uint16_t>(s);
  }

  // Deflate sends a code's bits from its highest on, so the table is indexed by them
  // reversed.
  code.schnell.fill(0);
  unsigned wert = 0;
  std::size_t index = 0;
  for (unsigned l = 1; l <= Inflater::kSchnellBits; ++l, wert <<= 1) {
    for (unsigned i = 0; i < code.anzahl[l]; ++i, ++wert) {
      unsigned umgekehrt = 0;
      for (unsigned b = 0; b < l; ++b) umgekehrt |= ((wert >> b) & 1) << (l - 1 - b);
      const auto eintrag = static_cast<std::uint16_t>(l << 9 | code.symbole[index++]);
      for (unsigned j = umgekehrt; j < code.schnell.size(); j += 1u << l) {
        code.schnell[j] = eintrag;
      }
    }
  }
  return true;
}

}  // namespace

Inflater::Inflater() : puffer_(kFenster + kStueck) {}

// Fills `bits_` to more than 56 bits. Behind the input's end it puts zero bytes, as many
// as it can hold; one more means a bit behind the end was taken: the data is cut short.
bool Inflater::fuelle() {
  while (anzahl_bits_ <= 56) {
    if (ein_ == ein_ende_ && !eingabe_zu_ende_) {
      const std::span<const std::uint8_t> stueck = (*hole_)();
      ein_ = stueck.data();
      ein_ende_ = ein_ + stueck.size();
      eingabe_zu_ende_ = stueck.empty();
    }
    std::uint64_t byte = 0;
    if (ein_ != ein_ende_) {
      byte = *ein_++;
    } else if (++nachlauf_ > 8) {
      return false;
    }
    bits_ |= byte << anzahl_bits_;
    anzahl_bits_ += 8;
  }
  return true;
}

std::uint32_t Inflater::nimm(unsigned bits) {
  const auto wert = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << bits) - 1));
  bits_ >>= bits;
  anzahl_bits_ -= bits;
  return wert;
}

// The next symbol of `code`, with enough bits filled; kKeinCode for bits that are no code.
int Inflater::dekodiere(const Code& code) {
  if (const unsigned eintrag = code.schnell[bits_ & ((1u << kSchnellBits) - 1)]) {
    nimm(eintrag >> 9);
    return static_cast<int>(eintrag & 0x1ff);
  }
  // Bit by bit: the codes of each length follow those of the length before, doubled.
  int wert = 0, erster = 0, index = 0;
  for (unsigned l = 1; l <= kMaxBits; ++l) {
    wert |= static_cast<int>((bits_ >> (l - 1)) & 1);
    const int anzahl = code.anzahl[l];
    if (wert - erster < anzahl) {
      nimm(l);
      return code.symbole[static_cast<std::size_t>(index + wert - erster)];
    }
    index += anzahl;
    erster = (erster + anzahl) << 1;
    wert <<= 1;
  }
  return kKeinCode;
}

// Room for a match: else the bytes not handed on go, and the window moves to the front.
bool Inflater::platz() {
  if (im_puffer_ + kLaengsterTreffer <= puffer_.size()) return true;
  if (!(*gib_)(std::span(puffer_).subspan(ab_, im_puffer_ - ab_))) {
    gestoppt_ = true;
    return false;
  }
  std::memmove(puffer_.data(), puffer_.data() + im_puffer_ - kFenster, kFenster);
  im_puffer_ = ab_ = kFenster;
  return true;
}

// A stored block: from the next byte on its length, the length's complement and the bytes.
bool Inflater::gespeicherter_block() {
  nimm(anzahl_bits_ % 8);
  if (!fuelle()) return false;
  const std::uint32_t laenge = nimm(16);
  if (nimm(16) != (~laenge & 0xffff)) return false;
  for (std::uint32_t i = 0; i < laenge; ++i) {
    if (!fuelle() || !platz()) return false;
    puffer_[im_puffer_++] = static_cast<std::uint8_t>(nimm(8));
  }
  return true;
}

// The codes of a dynamic block: the lengths of the literal/length and distance codes, sent
// in a code of their own with runs of repeated lengths.
bool Inflater::dynamische_codes() {
  if (!fuelle()) return false;
  const std::uint32_t anzahl_laengen = nimm(5) + 257;
  const std::uint32_t anzahl_abstaende = nimm(5) + 1;
  const std::uint32_t anzahl_code_laengen = nimm(4) + 4;
  if (anzahl_laengen > 286 || anzahl_abstaende > 30) return false;
  std::array<std::uint8_t, 19> code_laengen{};
  for (std::uint32_t i = 0; i < anzahl_code_laengen; ++i) {
    if (!fuelle()) return false;
    code_laengen[kLaengenFolge[i]] = static_cast<std::uint8_t>(nimm(3));
  }
  Code code_laengen_code;
  if (!baue(code_laengen_code, code_laengen, true)) return false;

  std::array<std::uint8_t, 286 + 30> laengen{};
  const std::uint32_t alle = anzahl_laengen + anzahl_abstaende;
  for (std::uint32_t i = 0; i < alle;) {
    if (!fuelle()) return false;
    const int symbol = dekodiere(code_laengen_code);
    if (symbol == kKeinCode) return false;
    if (symbol < 16) {
      laengen[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t laenge = 0;
    std::uint32_t mal = 0;
    if (symbol == 16) {  // the length before, 3 to 6 times
      if (i == 0) return false;
      laenge = laengen[i - 1];
      mal = 3 + nimm(2);
    } else if (symbol == 17) {  // no code, 3 to 10 times
      mal = 3 + nimm(3);
    } else {  // no code, 11 to 138 times
      mal = 11 + nimm(7);
    }
    if (mal > alle - i) return false;
    std::fill_n(laengen.begin() + i, mal, laenge);
    i += mal;
  }
  // A block without an end code could never end.
  if (laengen[256] == 0) return false;
  const std::span<const std::uint8_t> alle_laengen(laengen.data(), alle);
  return baue(laengen_, alle_laengen.first(anzahl_laengen), false) &&
         baue(abstaende_, alle_laengen.subspan(anzahl_laengen), false);
}

// The symbols of a block in its codes, up to its end code: literals and matches.
bool Inflater::block() {
  for (;;) {
    // Enough bits for the longest symbol: two codes of 15 bits with 5 and 13 extra bits.
    if (!fuelle()) return false;
    int symbol = dekodiere(laengen_);
    if (symbol < 256) {
      if (symbol == kKeinCode || !platz()) return false;
      puffer_[im_puffer_++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) return true;
    symbol -= 257;
    if (symbol >= 29) return false;
    const std::size_t laenge = kLaengeBasis[symbol] + nimm(kLaengeExtra[symbol]);
    const int a = dekodiere(abstaende_);
    if (a == kKeinCode || a >= 30) return false;
    const std::size_t abstand = kAbstandBasis[a] + nimm(kAbstandExtra[a]);
    if (!platz() || abstand > im_puffer_) return false;
    // Byte by byte: a match may repeat its own first bytes.
    std::uint8_t* ziel = puffer_.data() + im_puffer_;
    const std::uint8_t* quelle = ziel - abstand;
    for (std::size_t i = 0; i < laenge; ++i) ziel[i] = quelle[i];
    im_puffer_ += laenge;
  }
}

Inflater::Ende Inflater::inflate(std::span<const std::uint8_t> erstes, const Hole& hole,
                                 const Gib& gib) {
  ein_ = erstes.data();
  ein_ende_ = ein_ + erstes.size();
  hole_ = &hole;
  gib_ = &gib;
  bool letzter = false;
  while (!letzter) {
    if (!fuelle()) return Ende::beschaedigt;
    letzter = nimm(1) == 1;
    bool gut = false;
    switch (nimm(2)) {
      case 0:
        gut = gespeicherter_block();
        break;
      case 1: {  // the fixed codes
        std::array<std::uint8_t, 288 + 32> feste{};
        std::fill_n(feste.begin(), 144, 8);
        std::fill_n(feste.begin() + 144, 112, 9);
        std::fill_n(feste.begin() + 256, 24, 7);
        std::fill_n(feste.begin() + 280, 8, 8);
        std::fill_n(feste.begin() + 288, 32, 5);
        const std::span<const std::uint8_t> laengen(feste);
        gut = baue(laengen_, laengen.first(288), false) &&
              baue(abstaende_, laengen.subspan(288), false) && block();
        break;
      }
      case 2:
        gut = dynamische_codes() && block();
        break;
      default:
        break;
    }
    if (!gut) return gestoppt_ ? Ende::gestoppt : Ende::beschaedigt;
  }
  // The data ends with its last byte; any zero bytes put in behind it must be unread.
  nimm(anzahl_bits_ % 8);
  if (anzahl_bits_ / 8 < nachlauf_) return Ende::beschaedigt;
  uebrig_ = static_cast<std::size_t>(ein_ende_ - ein_) + anzahl_bits_ / 8 - nachlauf_;
  if (!gib(std::span(puffer_).subspan(ab_, im_puffer_ - ab_))) return Ende::gestoppt;
  return Ende::fertig;
}

std::uint32_t adler32(std::uint32_t bisher, std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModul = 65521;
  // The most bytes that can be summed before the second sum may overflow 32 bits.
  constexpr std::size_t kOhneRest = 5552;
  std::uint32_t a = bisher & 0xffff, b = bisher >> 16;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kOhneRest);
    for (const std::uint8_t byte : bytes.first(n)) {
      a += byte;
      b += a;
    }
    a %= kModul;
    b %= kModul;
    bytes = bytes.subspan(n);
  }
  return b << 16 | a;
}

}  // namespace formats
