// The journal of the data conversion (docs/formats/conversion-journal.md): the code byte
// of every pond record as it was before the conversion, kept beside the pond file until
// the master record carries the new version. A conversion that was stopped half-way goes
// on from these codes, so no record is lowered twice; a fingerprint of the rest of the
// records ties the journal to the pond data it was taken from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The journal, and the name it is written under before it is complete.
inline constexpr std::string_view kUmsetzProtokoll = "\\WWEIHERIXD\\TEICH\\teichdat.umj";
inline constexpr std::string_view kUmsetzProtokollNeu = "\\WWEIHERIXD\\TEICH\\teichdat.umn";

// The code byte of a pond record after the conversion: above 1 one less, 0 and 1 kept.
constexpr std::uint8_t umgesetzter_code(std::uint8_t alt) {
  return alt > 1 ? static_cast<std::uint8_t>(alt - 1) : alt;
}

// Adler-32, fed piece by piece.
class Adler32 {
 public:
  void add(std::span<const std::uint8_t> bytes);
  std::uint32_t value() const { return b_ << 16 | a_; }

 private:
  std::uint32_t a_ = 1, b_ = 0;
};

struct UmsetzProtokoll {
  static constexpr std::size_t kKopfLaenge = 20;

  // Adler-32 of bytes 1 to the end of every pond record, in record order: the part of
  // the pond data that the conversion leaves as it is.
  std::uint32_t teich_pruefsumme = 0;
  // Byte 0 of pond record k before the conversion.
  std::vector<std::uint8_t> codes;

  std::string encode() const;
  // Nothing for bytes that are not one whole, intact journal.
  static std::optional<UmsetzProtokoll> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace formats
