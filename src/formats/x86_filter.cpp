#include "formats/x86_filter.h"

#include <array>

namespace formats {

namespace {

// An instruction: the opcode byte and 4 bytes of displacement.
constexpr std::size_t kBefehl = 5;

constexpr bool ist_sprung(std::uint8_t b) { return b == 0xe8 || b == 0xe9; }
// The high byte of a displacement to a target within 16 MiB of the instruction: only those
// are converted, since a far one is more likely data than code.
constexpr bool ist_nah(std::uint8_t b) { return b == 0x00 || b == 0xff; }

// By the unconverted opcodes among the three bytes before an opcode (bit k-1 for k bytes
// before): whether it may be converted at all, and which byte of its displacement (counted
// from its high end) an opcode before it would take as its own high byte.
constexpr std::array<bool, 8> kErlaubt = {true, true, true, false, true, false, false, false};
constexpr std::array<unsigned, 8> kFremdesByte = {0, 1, 2, 2, 3, 3, 3, 3};

}  // namespace

std::size_t X86Filter::wandle(std::span<std::uint8_t> bytes) {
  if (bytes.size() < kBefehl) return 0;
  // Positions relative to the piece; the last opcode looked at lies one byte before it, so
  // that `maske` (bit k-1: an unconverted opcode k bytes before it) carries `vorige_` on.
  std::ptrdiff_t letzte = -1;
  std::uint32_t maske = vorige_;
  const std::size_t ende = bytes.size() - (kBefehl - 1);
  std::size_t i = 0;
  const auto verschiebe = [&](std::size_t bis) {
    const std::ptrdiff_t abstand = static_cast<std::ptrdiff_t>(bis) - letzte;
    maske = abstand > 3 ? 0 : (maske << (abstand - 1)) & 7;
  };
  while (true) {
    while (i < ende && !ist_sprung(bytes[i])) ++i;
    if (i >= ende) break;
    std::uint8_t* const p = &bytes[i];
    verschiebe(i);
    letzte = static_cast<std::ptrdiff_t>(i);
    // An opcode shortly after an unconverted one may be a byte of that one's displacement.
    if (maske != 0 && (!kErlaubt[maske] || ist_nah(p[4 - kFremdesByte[maske]]))) {
      maske = ((maske << 1) & 7) | 1;
      ++i;
      continue;
    }
    if (!ist_nah(p[4])) {
      maske = ((maske << 1) & 7) | 1;
      ++i;
      continue;
    }
    const std::uint32_t naechster = position_ + static_cast<std::uint32_t>(i + kBefehl);
    std::uint32_t alt = std::uint32_t{p[1]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]} << 16 |
                        std::uint32_t{p[4]} << 24;
    std::uint32_t neu = 0;
    while (true) {
      neu = richtung_ == Richtung::hin ? alt + naechster : alt - naechster;
      if (maske == 0) break;
      // Where an opcode before this one would read this byte as its high byte, the result
      // must not look near to it either: such a byte is flipped, and converted again.
      const unsigned bits = kFremdesByte[maske] * 8;
      if (!ist_nah(static_cast<std::uint8_t>(neu >> (24 - bits)))) break;
      alt = neu ^ ((std::uint32_t{1} << (32 - bits)) - 1);
    }
    // The high byte says the sign of the target's 25 bits, as it said that of the
    // displacement's.
    p[4] = (neu >> 24 & 1) != 0 ? 0xff : 0x00;
    p[3] = static_cast<std::uint8_t>(neu >> 16);
    p[2] = static_cast<std::uint8_t>(neu >> 8);
    p[1] = static_cast<std::uint8_t>(neu);
    i += kBefehl;
  }
  verschiebe(i);
  vorige_ = maske;
  position_ += static_cast<std::uint32_t>(i);
  return i;
}

}  // namespace formats
