/*
 * Turns a conversion journal into bytes and back: a 20-byte header of mark, code count and two
 * Adler-32 sums, then one code byte per record. encode and decode share the offset constants, so
 * both follow the same layout. decode checks header length, mark, count and code sum in that order
 * and returns nothing at the first mismatch.
 */
#include "formats/umsetzung.h"

#include <algorithm>

#include "formats/byte_span.h"
#include "formats/endian.h"

namespace formats {

namespace {
constexpr std::string_view kKennung = "WXUMSETZ";
constexpr std::uint32_t kAdlerModul = 65521;
}  // namespace

void Adler32::add(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    // Reducing after every byte keeps both sums below 65521, so neither addition overflows and
    // value() can pack them into 16 bits each; the single byte 1 gives a_ = 2 and b_ = 2, thus
    // 0x00020002.
    a_ = (a_ + b) % kAdlerModul;
    b_ = (b_ + a_) % kAdlerModul;
  }
}

namespace {
// The header's fields: each offset is the sum of the fields before it.
constexpr std::size_t kOffsetKennung = 0;
constexpr std::size_t kSizeKennung = kKennung.size();
constexpr std::size_t kOffsetAnzahl = kOffsetKennung + kSizeKennung;
constexpr std::size_t kSizeAnzahl = 4;
constexpr std::size_t kOffsetCodesSumme = kOffsetAnzahl + kSizeAnzahl;
constexpr std::size_t kSizeCodesSumme = 4;
constexpr std::size_t kOffsetTeichSumme = kOffsetCodesSumme + kSizeCodesSumme;
constexpr std::size_t kSizeTeichSumme = 4;
static_assert(kOffsetTeichSumme + kSizeTeichSumme == UmsetzProtokoll::kKopfLaenge);

std::uint32_t summe_der(std::span<const std::uint8_t> codes) {
  Adler32 summe;
  summe.add(codes);
  return summe.value();
}
}  // namespace

std::string UmsetzProtokoll::encode() const {
  std::string out(kKopfLaenge + codes.size(), '\0');
  auto bytes = std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  auto kopf = bytes.first<kKopfLaenge>();
  std::copy(kKennung.begin(), kKennung.end(), kopf.subspan<kOffsetKennung, kSizeKennung>().begin());
  put_u32le(kopf.subspan<kOffsetAnzahl, kSizeAnzahl>(), static_cast<std::uint32_t>(codes.size()));
  put_u32le(kopf.subspan<kOffsetCodesSumme, kSizeCodesSumme>(), summe_der(codes));
  put_u32le(kopf.subspan<kOffsetTeichSumme, kSizeTeichSumme>(), teich_pruefsumme);
  std::copy(codes.begin(), codes.end(), bytes.begin() + kKopfLaenge);
  return out;
}

std::optional<UmsetzProtokoll> UmsetzProtokoll::decode(std::span<const std::uint8_t> bytes) {
  const auto kopf_bytes = first_bytes<kKopfLaenge>(bytes);
  if (!kopf_bytes) return std::nullopt;
  const auto kopf = *kopf_bytes;
  const auto kennung = kopf.subspan<kOffsetKennung, kSizeKennung>();
  if (!std::equal(kKennung.begin(), kKennung.end(), kennung.begin())) return std::nullopt;
  const std::uint32_t anzahl = get_u32le(kopf.subspan<kOffsetAnzahl, kSizeAnzahl>());
  // At least 20 bytes are present here, so the subtraction cannot wrap. Equality refuses cut-off
  // and overlong input alike: a count of 3 needs exactly 23 bytes.
  if (bytes.size() - kKopfLaenge != anzahl) return std::nullopt;
  UmsetzProtokoll p;
  p.codes.assign(bytes.begin() + kKopfLaenge, bytes.end());
  if (summe_der(p.codes) != get_u32le(kopf.subspan<kOffsetCodesSumme, kSizeCodesSumme>())) {
    return std::nullopt;
  }
  // Handed on as stored; nothing here compares it with pond data.
  p.teich_pruefsumme = get_u32le(kopf.subspan<kOffsetTeichSumme, kSizeTeichSumme>());
  return p;
}

}  // namespace formats
