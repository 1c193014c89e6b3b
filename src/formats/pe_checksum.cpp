#include "formats/pe_checksum.h"

#include "formats/endian.h"

namespace formats {

namespace {

inline constexpr std::size_t kOffsetNeuerKopf = 0x3c;  // e_lfanew in the DOS header
inline constexpr std::size_t kSignaturGroesse = 4;     // "PE\0\0"
inline constexpr std::size_t kCoffGroesse = 20;
inline constexpr std::size_t kOffsetOptionalGroesse = 16;  // in the COFF header
inline constexpr std::size_t kOffsetSumme = 64;            // CheckSum in the optional header
inline constexpr std::size_t kSummeGroesse = 4;

}  // namespace

std::optional<std::size_t> pe_checksum_field(std::span<const std::uint8_t> image) {
  if (image.size() < kOffsetNeuerKopf + 4 || image[0] != 'M' || image[1] != 'Z') {
    return std::nullopt;
  }
  const std::size_t neu = get_u32le(image.subspan<kOffsetNeuerKopf, 4>());
  if (neu > image.size() ||
      image.size() - neu < kSignaturGroesse + kCoffGroesse + kOffsetSumme + kSummeGroesse ||
      image[neu] != 'P' || image[neu + 1] != 'E' || image[neu + 2] != 0 || image[neu + 3] != 0) {
    return std::nullopt;
  }
  const std::size_t coff = neu + kSignaturGroesse;
  const std::size_t optional_groesse =
      get_u16le(image.subspan(coff + kOffsetOptionalGroesse).first<2>());
  if (optional_groesse < kOffsetSumme + kSummeGroesse) return std::nullopt;
  return coff + kCoffGroesse + kOffsetSumme;
}

std::uint32_t pe_checksum(std::span<const std::uint8_t> image, std::size_t field) {
  auto byte = [&](std::size_t i) -> std::uint32_t {
    if (i >= image.size() || (i >= field && i < field + kSummeGroesse)) return 0;
    return image[i];
  };
  std::uint32_t summe = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    summe += byte(i) | byte(i + 1) << 8;
    summe = (summe & 0xffff) + (summe >> 16);
  }
  return summe + static_cast<std::uint32_t>(image.size());
}

bool set_pe_checksum(std::span<std::uint8_t> image) {
  const std::optional<std::size_t> feld = pe_checksum_field(image);
  if (!feld) return false;
  put_u32le(image.subspan(*feld).first<kSummeGroesse>(), pe_checksum(image, *feld));
  return true;
}

}  // namespace formats
