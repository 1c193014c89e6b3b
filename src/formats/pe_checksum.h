// The checksum of a Windows program: the CheckSum field of its PE optional header, the sum
// that Windows' CheckSumMappedFile computes over the whole file. The linker writes it for
// the image it links; a bundle, the launcher's image with the payload after it, carries
// the sum of all its bytes, so that tools that check the field find it right. The
// arithmetic is in docs/formats/bundle.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace formats {

// Where the CheckSum field lies in the file (PeHeaders::checksum_field): e_lfanew + 4
// (signature) + 20 (COFF header) + 64 in the optional header, the same place in PE32 and
// PE32+. Nothing when the bytes are no PE image that read_pe_headers takes.
std::optional<std::size_t> pe_checksum_field(std::span<const std::uint8_t> image);

// The 16-bit one's-complement-style sum of the file's little-endian 16-bit words (a last
// odd byte as a word of its own), carries folded back in after every word, with the four
// bytes of the field at `field` counted as zero, plus the file's length.
std::uint32_t pe_checksum(std::span<const std::uint8_t> image, std::size_t field);

// The same sum, taken over a file handed in pieces in their order, so that a file that is
// never held whole (a bundle, written as it is compressed) gets its checksum too. `field`
// lies where it lies in the whole file.
class PeChecksum {
 public:
  explicit PeChecksum(std::size_t field) : field_(field) {}
  void add(std::span<const std::uint8_t> bytes);
  // The checksum of a file of the bytes added so far.
  std::uint32_t value() const;

 private:
  std::size_t field_;
  std::uint64_t length_ = 0;
  // The words added up without their carries, which value() folds back in: a sum of
  // words with the carries folded in after each is the same as with them folded in at
  // the end (the arithmetic of one's complement).
  std::uint64_t summe_ = 0;
};

// Writes the image's checksum into its field; false, changing nothing, when the bytes are
// no PE image.
bool set_pe_checksum(std::span<std::uint8_t> image);

}  // namespace formats
