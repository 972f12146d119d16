// Rows of pixels as bitmaps of 64-pixel words: the masks both fills build their walks on. Header
// only, inside the fill library; any thread (pure functions).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pomelu::fill::bit_rows {

inline constexpr uint64_t kAll = ~0ull;

// Bits lo..hi of a bitmap word (0 <= lo <= hi <= 63).
inline uint64_t Bits(int lo, int hi) {
  return (kAll >> (63 - hi)) & (kAll << lo);
}

// One bit for each of the n (1..64) pixels from p: set where the pixel equals `value`. `Word` is
// the caller's 32-bit pixel word (it may be an aliasing type over the picture's storage).
template <typename Word>
inline uint64_t EqualBits(const Word* p, int n, uint32_t value) {
  uint64_t m = 0;
  int i = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: four compares packed down to one byte mask.
  const __m128i v = _mm_set1_epi32(int(value));
  auto eq = [&](int j) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), v);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_packs_epi32(eq(i), eq(i + 4)),
                  hi = _mm_packs_epi32(eq(i + 8), eq(i + 12));
    m |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)))) << i;
  }
  for (; i + 4 <= n; i += 4) m |= uint64_t(unsigned(_mm_movemask_ps(_mm_castsi128_ps(eq(i))))) << i;
#endif
  for (; i < n; ++i) m |= uint64_t(p[i] == value) << i;
  return m;
}

}  // namespace pomelu::fill::bit_rows
