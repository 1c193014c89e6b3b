// Byte order helpers for the file layouts. Every field is written and read byte by byte
// from a span of exactly its width, so the layouts depend neither on the host's byte order
// nor on struct padding, and a field can never be read past the end of its record.
#pragma once

#include <cstdint>
#include <span>

namespace formats {

inline void put_u8(std::span<std::uint8_t, 1> out, std::uint8_t value) { out[0] = value; }

inline std::uint8_t get_u8(std::span<const std::uint8_t, 1> in) { return in[0]; }

inline void put_u16le(std::span<std::uint8_t, 2> out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint16_t get_u16le(std::span<const std::uint8_t, 2> in) {
  return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

inline void put_u32le(std::span<std::uint8_t, 4> out, std::uint32_t value) {
  put_u16le(out.first<2>(), static_cast<std::uint16_t>(value));
  put_u16le(out.last<2>(), static_cast<std::uint16_t>(value >> 16));
}

inline std::uint32_t get_u32le(std::span<const std::uint8_t, 4> in) {
  return get_u16le(in.first<2>()) | std::uint32_t{get_u16le(in.last<2>())} << 16;
}

inline void put_u64le(std::span<std::uint8_t, 8> out, std::uint64_t value) {
  put_u32le(out.first<4>(), static_cast<std::uint32_t>(value));
  put_u32le(out.last<4>(), static_cast<std::uint32_t>(value >> 32));
}

inline std::uint64_t get_u64le(std::span<const std::uint8_t, 8> in) {
  return get_u32le(in.first<4>()) | std::uint64_t{get_u32le(in.last<4>())} << 32;
}

inline void put_u16be(std::span<std::uint8_t, 2> out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

inline std::uint16_t get_u16be(std::span<const std::uint8_t, 2> in) {
  return static_cast<std::uint16_t>(in[0] << 8 | in[1]);
}

inline void put_u32be(std::span<std::uint8_t, 4> out, std::uint32_t value) {
  put_u16be(out.first<2>(), static_cast<std::uint16_t>(value >> 16));
  put_u16be(out.last<2>(), static_cast<std::uint16_t>(value));
}

inline std::uint32_t get_u32be(std::span<const std::uint8_t, 4> in) {
  return std::uint32_t{get_u16be(in.first<2>())} << 16 | get_u16be(in.last<2>());
}

inline void put_u64be(std::span<std::uint8_t, 8> out, std::uint64_t value) {
  put_u32be(out.first<4>(), static_cast<std::uint32_t>(value >> 32));
  put_u32be(out.last<4>(), static_cast<std::uint32_t>(value));
}

inline std::uint64_t get_u64be(std::span<const std::uint8_t, 8> in) {
  return std::uint64_t{get_u32be(in.first<4>())} << 32 | get_u32be(in.last<4>());
}

}  // namespace formats
