#include "formats/pe_checksum.h"

#include <algorithm>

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

void PeChecksum::add(std::span<const std::uint8_t> bytes) {
  // A byte at an even place of the file is the low one of its word, at an odd place the
  // high one; the field's bytes count as zero.
  const std::uint64_t start = length_, end = length_ + bytes.size();
  const std::uint64_t field_end = field_ + kSummeGroesse;
  for (std::uint64_t at = start; at < end;) {
    if (at >= field_ && at < field_end) {
      at = std::min(end, field_end);
      continue;
    }
    const std::uint64_t stop = at < field_ ? std::min(end, std::uint64_t{field_}) : end;
    std::size_t i = static_cast<std::size_t>(at - start);
    const std::size_t n = static_cast<std::size_t>(stop - start);
    if (at % 2 == 1) summe_ += std::uint64_t{bytes[i++]} << 8;
    for (; i + 1 < n; i += 2) summe_ += bytes[i] | std::uint32_t{bytes[i + 1]} << 8;
    if (i < n) summe_ += bytes[i];
    at = stop;
  }
  length_ = end;
}

std::uint32_t PeChecksum::value() const {
  std::uint64_t summe = summe_;
  while (summe > 0xffff) summe = (summe & 0xffff) + (summe >> 16);
  return static_cast<std::uint32_t>(summe) + static_cast<std::uint32_t>(length_);
}

std::uint32_t pe_checksum(std::span<const std::uint8_t> image, std::size_t field) {
  PeChecksum checksum(field);
  checksum.add(image);
  return checksum.value();
}

bool set_pe_checksum(std::span<std::uint8_t> image) {
  const std::optional<std::size_t> feld = pe_checksum_field(image);
  if (!feld) return false;
  put_u32le(image.subspan(*feld).first<kSummeGroesse>(), pe_checksum(image, *feld));
  return true;
}

}  // namespace formats
