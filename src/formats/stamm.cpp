/*
 * Reads and writes single fields of the master record directly in its byte array. Since no field
 * has a copy elsewhere, a setter changes only its own bytes and the rest of the record stays as it
 * was loaded.
 */
#include "formats/stamm.h"

#include <algorithm>
#include <span>

#include "formats/endian.h"

namespace formats {

namespace {

// A field of `N` bytes at `offset`, checked against the record's length at compile time.
template <std::size_t offset, std::size_t N>
std::span<std::uint8_t, N> feld(std::array<std::uint8_t, kStammSatzLaenge>& bytes) {
  // The fixed extent lets the endian helpers take the field without a length check at run time.
  // The overload below does the same for const records.
  return std::span(bytes).template subspan<offset, N>();
}
template <std::size_t offset, std::size_t N>
std::span<const std::uint8_t, N> feld(const std::array<std::uint8_t, kStammSatzLaenge>& bytes) {
  return std::span(bytes).template subspan<offset, N>();
}

// The version's length byte and the most characters that fit behind it.
constexpr std::size_t kVersionPlatz =
    std::min<std::size_t>(kStammSatzLaenge - StammSatz::kVersion, 256);

}  // namespace

std::uint8_t StammSatz::fehler_art() const {
  return get_u8(feld<kFehlerArt, kSizeFehlerArt>(bytes));
}
void StammSatz::set_fehler_art(std::uint8_t v) {
  put_u8(feld<kFehlerArt, kSizeFehlerArt>(bytes), v);
}
std::int32_t StammSatz::fehler_code() const {
  // The cast keeps the bit pattern, so stored bytes FB FF FF FF read as -5.
  return static_cast<std::int32_t>(get_u32le(feld<kFehlerCode, kSizeFehlerCode>(bytes)));
}
void StammSatz::set_fehler_code(std::int32_t v) {
  put_u32le(feld<kFehlerCode, kSizeFehlerCode>(bytes), static_cast<std::uint32_t>(v));
}
std::int32_t StammSatz::fehler_nr() const {
  return static_cast<std::int32_t>(get_u32le(feld<kFehlerNr, kSizeFehlerNr>(bytes)));
}
void StammSatz::set_fehler_nr(std::int32_t v) {
  put_u32le(feld<kFehlerNr, kSizeFehlerNr>(bytes), static_cast<std::uint32_t>(v));
}
std::uint8_t StammSatz::signal_an() const { return get_u8(feld<kSignalAn, kSizeSignalAn>(bytes)); }
void StammSatz::set_signal_an(std::uint8_t v) { put_u8(feld<kSignalAn, kSizeSignalAn>(bytes), v); }

std::string StammSatz::version() const {
  const std::span<const std::uint8_t, kVersionPlatz> v = feld<kVersion, kVersionPlatz>(bytes);
  // "3.7" is stored as the byte 3 and three characters. The limit keeps a large length byte from
  // reaching past the field.
  const std::size_t laenge = std::min<std::size_t>(v[0], v.size() - 1);
  return std::string(v.begin() + 1, v.begin() + 1 + static_cast<std::ptrdiff_t>(laenge));
}

void StammSatz::set_version(std::string_view text) {
  const std::span<std::uint8_t, kVersionPlatz> v = feld<kVersion, kVersionPlatz>(bytes);
  // Cut to 255 characters, the most a length byte can state; uncut, a length of 300 would be
  // stored as 44.
  const std::size_t laenge = std::min(text.size(), v.size() - 1);
  v[0] = static_cast<std::uint8_t>(laenge);
  std::copy_n(text.begin(), laenge, v.begin() + 1);
}

}  // namespace formats
