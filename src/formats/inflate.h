// Raw deflate data (RFC 1951) expanded as it is read in pieces, and the Adler-32 of a zlib
// stream (RFC 1950): the reader of a bundle's zlib streams. It is the launcher's own rather
// than zlib's, whose inflate code and tables were an eighth of the launcher, the head of
// every download; this one is small and still quick, decoding most codes by one look-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace formats {

class Inflater {
 public:
  enum class Ende {
    fertig,       // the last block ended
    beschaedigt,  // data that is not deflate, or cut short
    gestoppt,     // `gib` said stop
  };

  // The next piece of the deflate data, empty at its end.
  using Hole = std::function<std::span<const std::uint8_t>()>;
  // Takes the next expanded bytes; false stops the run.
  using Gib = std::function<bool(std::span<const std::uint8_t>)>;

  Inflater();

  // Expands the deflate data that begins with `erstes` and goes on with what `hole` gives,
  // handing every expanded byte to `gib` in pieces.
  Ende inflate(std::span<const std::uint8_t> erstes, const Hole& hole, const Gib& gib);

  // After `fertig`: the bytes of the last piece behind the deflate data.
  std::size_t uebrig() const { return uebrig_; }

  // Codes up to this long are decoded by one look-up, longer ones bit by bit.
  static constexpr unsigned kSchnellBits = 10;

  // A canonical Huffman code of at most 288 symbols.
  struct Code {
    std::array<std::uint16_t, 16> anzahl;    // codes of each length 1..15
    std::array<std::uint16_t, 288> symbole;  // the symbols in the order of their codes
    // By the next kSchnellBits bits of the input: length << 9 | symbol of a code that
    // short, 0 where the code is longer.
    std::array<std::uint16_t, 1 << kSchnellBits> schnell;
  };

 private:
  bool fuelle();
  std::uint32_t nimm(unsigned bits);
  int dekodiere(const Code& code);
  bool platz();
  bool gespeicherter_block();
  bool dynamische_codes();
  bool block();

  std::vector<std::uint8_t> puffer_;  // the window of 32 KiB, then what is not handed on
  std::size_t im_puffer_ = 0;         // bytes in `puffer_`
  std::size_t ab_ = 0;                // the first of them not handed on
  std::uint64_t bits_ = 0;            // unread bits of the input, the next one lowest
  unsigned anzahl_bits_ = 0;
  unsigned nachlauf_ = 0;  // zero bytes put into `bits_` behind the input's end
  const std::uint8_t* ein_ = nullptr;
  const std::uint8_t* ein_ende_ = nullptr;
  const Hole* hole_ = nullptr;
  const Gib* gib_ = nullptr;
  bool eingabe_zu_ende_ = false;
  bool gestoppt_ = false;
  std::size_t uebrig_ = 0;
  Code laengen_{}, abstaende_{};
};

// The Adler-32 of a zlib stream continued over `bytes`; it begins at 1.
std::uint32_t adler32(std::uint32_t bisher, std::span<const std::uint8_t> bytes);

}  // namespace formats
