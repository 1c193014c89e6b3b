/*
 * Computes SHA-256 over input that arrives in pieces of any size. Whole 64-byte blocks are
 * compressed straight from the caller's bytes, while a shorter rest waits in a buffer until later
 * input fills it. Finishing sends the padding through the same update path and then writes the
 * eight state words big-endian. Pieces must come in message order, since each block changes the
 * state the next one starts from.
 */
#include "formats/sha256.h"

#include <algorithm>
#include <bit>

#include "formats/endian.h"

namespace formats {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::array<std::uint32_t, 64> kRunde = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::array<std::uint32_t, 8> kAnfang = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t kBlock = 64;
// The padding ends with the message's length in bits, 64 bits big-endian.
constexpr std::size_t kLaengenFeld = 8;

}  // namespace

Sha256Hasher::Sha256Hasher() : state_(kAnfang) {}

void Sha256Hasher::block(std::span<const std::uint8_t, kBlock> bytes) {
  // The first 16 words are the block's bytes read big-endian. Each later word mixes four earlier
  // ones, so the array must be filled in rising order.
  std::array<std::uint32_t, 64> w;
  for (std::size_t i = 0; i < 16; ++i) w[i] = get_u32be(bytes.subspan(4 * i).first<4>());
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // These are copies: state_ keeps its old value through the rounds, because their result is added
  // to it at the end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                             ((e & f) ^ (~e & g)) + kRunde[i] + w[i];
    const std::uint32_t t2 =
        (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifting from h down to a reads each variable before it is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> runde = {a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < state_.size(); ++i) state_[i] += runde[i];
}

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  if (pending_length_ > 0) {
    // With 60 bytes pending and 10 arriving, 4 complete the block and the other 6 go on below.
    const std::size_t taken = std::min(kBlock - pending_length_, bytes.size());
    std::copy_n(bytes.begin(), taken, pending_.begin() + pending_length_);
    pending_length_ += taken;
    bytes = bytes.subspan(taken);
    if (pending_length_ < kBlock) return;
    block(pending_);
    pending_length_ = 0;
  }
  for (; bytes.size() >= kBlock; bytes = bytes.subspan(kBlock)) block(bytes.first<kBlock>());
  // Fewer than 64 bytes are left and nothing is pending here, so the rest goes to the buffer's
  // start.
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  pending_length_ = bytes.size();
}

Sha256 Sha256Hasher::finish() {
  // Taken before the padding passes through update, which counts it into length_ too.
  const std::uint64_t bits = length_ * 8;
  // A one bit, zeros up to 8 bytes before a block's end, then the length.
  std::array<std::uint8_t, 2 * kBlock> tail{};
  tail[0] = 0x80;
  // With 3 bytes pending this gives 52 zeros and a tail of 61 bytes, filling one block. With 56
  // pending the length no longer fits, so 63 zeros and a tail of 72 bytes fill a second one.
  const std::size_t zeros = (kBlock + kBlock - kLaengenFeld - 1 - pending_length_) % kBlock;
  const std::size_t tail_length = 1 + zeros + kLaengenFeld;
  put_u64be(std::span(tail).subspan(1 + zeros).first<kLaengenFeld>(), bits);
  update(std::span(tail).first(tail_length));
  Sha256 digest;
  for (std::size_t i = 0; i < state_.size(); ++i) {
    put_u32be(std::span(digest).subspan(4 * i).first<4>(), state_[i]);
  }
  return digest;
}

std::string hex(const Sha256& digest) {
  static constexpr char kZiffern[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kZiffern[byte >> 4];
    hex += kZiffern[byte & 0x0f];
  }
  return hex;
}

}  // namespace formats
