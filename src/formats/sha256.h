// SHA-256 (FIPS 180-4), the digest that the world outside the medium checks files by: a
// release's SHA256SUMS, which `sha256sum -c` reads. The medium itself keeps XXH3-128
// (checksums.h), which is faster and all the setup needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace formats {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Digests bytes piece by piece as they pass; the pieces may have any length.
class Sha256 {
 public:
  Sha256();
  void add(std::span<const std::uint8_t> bytes);
  // The digest of everything added; the hasher is spent afterwards.
  Sha256Digest finish();

 private:
  void block(std::span<const std::uint8_t, 64> bytes);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_length_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// 64 lower-case hex digits, as sha256sum prints a digest.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace formats
