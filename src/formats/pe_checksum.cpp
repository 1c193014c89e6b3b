#include "formats/pe_checksum.h"

#include "formats/endian.h"
#include "formats/pe_image.h"

namespace formats {

namespace {

constexpr std::size_t kSummeGroesse = 4;  // the CheckSum field, a u32

}  // namespace

std::optional<std::size_t> pe_checksum_field(std::span<const std::uint8_t> image) {
  const PeRead read = read_pe_headers(image, image.size());
  if (!read.headers) return std::nullopt;
  return read.headers->checksum_field;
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
