// SHA-256 (FIPS 180-4), the digest that bills of materials and lists of release files
// (SHA256SUMS) name a file by. Fed in pieces of any size, so that a file of gigabytes is
// summed as it is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace formats {

inline constexpr std::size_t kSha256Bytes = 32;
using Sha256 = std::array<std::uint8_t, kSha256Bytes>;

class Sha256Hasher {
 public:
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given; the hasher is then used up.
  Sha256 finish();

 private:
  static constexpr std::size_t kBlock = 64;
  void compress(std::span<const std::uint8_t, kBlock> block);

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, kBlock> pending_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;  // bytes given so far
};

Sha256 sha256(std::span<const std::uint8_t> bytes);

// The digest in lower-case hexadecimal, 64 characters, as sha256sum prints it.
std::string hex(const Sha256& digest);

}  // namespace formats
