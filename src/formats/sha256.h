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

inline constexpr std::size_t kSha256Bytes = 32;
using Sha256 = std::array<std::uint8_t, kSha256Bytes>;

// Digests bytes piece by piece as they pass; the pieces may have any length.
class Sha256Hasher {
 public:
  Sha256Hasher();
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given; the hasher is spent afterwards.
  Sha256 finish();

 private:
  void block(std::span<const std::uint8_t, 64> bytes);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_length_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// 64 lower-case hex digits, as sha256sum prints a digest.
std::string hex(const Sha256& digest);

}  // namespace formats
