// Byte order helpers for the file layouts. Every field is written and read byte by byte,
// so the layouts do not depend on the host's byte order or on struct padding.
#pragma once

#include <cstdint>

namespace formats {

inline void put_u16le(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint16_t get_u16le(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

inline void put_u32le(std::uint8_t* out, std::uint32_t value) {
  put_u16le(out, static_cast<std::uint16_t>(value));
  put_u16le(out + 2, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint32_t get_u32le(const std::uint8_t* in) {
  return get_u16le(in) | std::uint32_t{get_u16le(in + 2)} << 16;
}

inline void put_u16be(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

inline std::uint16_t get_u16be(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] << 8 | in[1]);
}

inline void put_u32be(std::uint8_t* out, std::uint32_t value) {
  put_u16be(out, static_cast<std::uint16_t>(value >> 16));
  put_u16be(out + 2, static_cast<std::uint16_t>(value));
}

inline std::uint32_t get_u32be(const std::uint8_t* in) {
  return std::uint32_t{get_u16be(in)} << 16 | get_u16be(in + 2);
}

}  // namespace formats
