// The same XXH3 as checksums.cpp, compiled for AVX2: more than twice the speed of the
// SSE2 code that every x86-64 processor runs, on blocks just copied. checksums.cpp calls
// it only where the processor has AVX2.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>

namespace formats::detail {

void xxh3_128_update_avx2(XXH3_state_t* state, const void* bytes, std::size_t length) {
  XXH3_128bits_update(state, bytes, length);
}

}  // namespace formats::detail
