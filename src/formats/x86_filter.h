// The x86 branch filter of a bundle's program files (docs/formats/bundle.md): a call (E8)
// or jump (E9) of x86 code holds its target relative to the next instruction, so calls of
// one function from many places hold ever different bytes. Written before compression,
// the filter turns each such displacement into the absolute target, which repeats and so
// compresses better; the reader turns it back. It is the x86 filter ("BCJ") of the .7z
// and .xz formats, byte for byte, so that common tools can read the streams as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

class X86Filter {
 public:
  enum class Richtung { hin, zurueck };  // before compression, after decompression

  explicit X86Filter(Richtung richtung) : richtung_(richtung) {}

  // Converts the bytes of the next piece of the file in place and returns how many of them
  // are final. The rest, at most 4 bytes that may still begin an instruction reaching into
  // the next piece, must lead the next piece, or stay as they are at the file's end.
  std::size_t wandle(std::span<std::uint8_t> bytes);

  // The longest rest that wandle leaves.
  static constexpr std::size_t kMaxRest = 4;

 private:
  Richtung richtung_;
  std::uint32_t position_ = 0;  // of the next piece's first byte in the file, modulo 2^32
  // The opcodes among the three bytes before the next piece that were left unconverted:
  // bit k-1 for the byte k places before it.
  std::uint32_t vorige_ = 0;
};

}  // namespace formats
