// The XXH3-128 checksum of bytes, whole or piece by piece, in a file of its own apart from
// the checksum list: a program that only sums what it unpacks (the launcher) links this
// alone.
#include "formats/checksums.h"

// Header-only: every function of xxHash is compiled into this file, so the Windows build
// needs no library of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace formats {

#ifdef WX_XXH3_AVX2
namespace detail {
void xxh3_128_update_avx2(XXH3_state_t* state, const void* bytes, std::size_t length);
}
#endif

struct ChecksumHasher::State {
  XXH3_state_t xxh;
};

ChecksumHasher::ChecksumHasher() : state_(std::make_unique<State>()) {
  XXH3_128bits_reset(&state_->xxh);
}

ChecksumHasher::~ChecksumHasher() = default;

void ChecksumHasher::add(std::span<const std::uint8_t> bytes) {
#ifdef WX_XXH3_AVX2
  // Both codes keep the same state and give the same sums; only the speed differs.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    detail::xxh3_128_update_avx2(&state_->xxh, bytes.data(), bytes.size());
    length_ += bytes.size();
    return;
  }
#endif
  XXH3_128bits_update(&state_->xxh, bytes.data(), bytes.size());
  length_ += bytes.size();
}

Checksum ChecksumHasher::sum() const {
  const XXH128_hash_t h = XXH3_128bits_digest(&state_->xxh);
  return {h.high64, h.low64};
}

Checksum checksum_of(std::span<const std::uint8_t> bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.high64, h.low64};
}

}  // namespace formats
