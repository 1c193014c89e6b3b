// From bytes of unknown length to the fixed-extent spans that the record codecs take:
// the length is checked once, here, so a decoder never reads past a short buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace formats {

// File contents held in a string, as bytes.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The same, to be changed in place.
inline std::span<std::uint8_t> as_writable_bytes(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// The first N bytes, or nothing when there are fewer.
template <std::size_t N>
std::optional<std::span<const std::uint8_t, N>> first_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < N) return std::nullopt;
  return bytes.first<N>();
}

}  // namespace formats
