// The palette's searches; see palette_cells.h.
#include "gif/palette_cells.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gif::palette {

// Narrows a palette to the entries that can be nearest to some colour of a cube, picks the nearest
// of such a list, and orders colours so that those sharing a cube or cell follow one another. One
// narrowed list thus serves a whole stretch of colours, and can itself be narrowed again for a
// smaller cube inside. The searches take a first pass for the least squared distance and a second
// to compare each entry with it, relying on the padding past n.
void Narrow(const int lo[3], int side, const Entries& from, Entries& to) {
  alignas(16) float near[256];
  const float lr = float(lo[0]), lg = float(lo[1]), lb = float(lo[2]);
  // The last value inside the cube, not one past it: lo 0 and side 32 give 31.
  const float hr = lr + float(side - 1), hg = lg + float(side - 1), hb = lb + float(side - 1);
  float nearestFar;
#if defined(__SSE2__)
  {
    const __m128 zero = _mm_setzero_ps();
    const __m128 l[3] = {_mm_set1_ps(lr), _mm_set1_ps(lg), _mm_set1_ps(lb)};
    const __m128 h[3] = {_mm_set1_ps(hr), _mm_set1_ps(hg), _mm_set1_ps(hb)};
    const float* ch[3] = {from.r, from.g, from.b};
    __m128 far = _mm_set1_ps(1e9f);
    for (int i = 0; i < from.n; i += 4) {
      __m128 dn = zero, df = zero;
      for (int k = 0; k < 3; ++k) {
        const __m128 v = _mm_load_ps(ch[k] + i);
        const __m128 below = _mm_sub_ps(l[k], v), above = _mm_sub_ps(v, h[k]);
        const __m128 d = _mm_max_ps(zero, _mm_max_ps(below, above));
        // The further face: max(v - lo, hi - v).
        const __m128 f = _mm_max_ps(_mm_sub_ps(v, l[k]), _mm_sub_ps(h[k], v));
        dn = _mm_add_ps(dn, _mm_mul_ps(d, d));
        df = _mm_add_ps(df, _mm_mul_ps(f, f));
      }
      _mm_store_ps(near + i, dn);
      // Padding lanes take part but cannot win: their distances run to hundreds of millions, real
      // ones stay below 2^18.
      far = _mm_min_ps(far, df);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, far);
    nearestFar = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  }
#else
  nearestFar = 1e9f;
  for (int i = 0; i < from.n; ++i) {
    const float v[3] = {from.r[i], from.g[i], from.b[i]}, l[3] = {lr, lg, lb}, h[3] = {hr, hg, hb};
    float dn = 0, df = 0;
    for (int k = 0; k < 3; ++k) {
      const float d = std::max(0.f, std::max(l[k] - v[k], v[k] - h[k]));
      const float f = std::max(v[k] - l[k], h[k] - v[k]);
      dn += d * d, df += f * f;
    }
    near[i] = dn;
    nearestFar = std::min(nearestFar, df);
  }
#endif
  int m = 0;
  for (int i = 0; i < from.n; ++i) {
    to.r[m] = from.r[i], to.g[m] = from.g[i], to.b[m] = from.b[i], to.e[m] = from.e[i];
    // For lo 0, side 32, entry (40, 0, 0) has near 81 and far 1600 + 961 + 961 = 3522; entry (100,
    // 0, 0) has near 4761 and is dropped. Ties stay, so equally near entries keep their order.
    m += near[i] <= nearestFar;
  }
  to.n = m;
  to.Pad();
}

// Needs at least one entry, or the closing scan has nothing to stop at.
int NearestAmong(const Entries& among, int r, int g, int b) {
  alignas(16) float d[256];
  float best;
#if defined(__SSE2__)
  {
    const __m128 c[3] = {_mm_set1_ps(float(r)), _mm_set1_ps(float(g)), _mm_set1_ps(float(b))};
    const float* ch[3] = {among.r, among.g, among.b};
    __m128 least = _mm_set1_ps(1e9f);
    for (int i = 0; i < among.n; i += 4) {
      __m128 sum = _mm_setzero_ps();
      for (int k = 0; k < 3; ++k) {
        const __m128 x = _mm_sub_ps(_mm_load_ps(ch[k] + i), c[k]);
        sum = _mm_add_ps(sum, _mm_mul_ps(x, x));
      }
      _mm_store_ps(d + i, sum);
      least = _mm_min_ps(least, sum);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, least);
    best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  }
#else
  best = 1e9f;
  for (int i = 0; i < among.n; ++i) {
    const float dr = among.r[i] - float(r), dg = among.g[i] - float(g), db = among.b[i] - float(b);
    d[i] = dr * dr + dg * dg + db * db;
    best = std::min(best, d[i]);
  }
#endif
  // Exact comparison works because best is itself one of the stored distances.
  int i = 0;
  while (d[i] != best) ++i;
  return among.e[i];
}

void SortByCube(std::span<const uint32_t> rgb, std::vector<uint32_t>& order,
                std::vector<uint32_t>& count) {
  const size_t n = rgb.size();
  count.assign(kCells + 1, 0);
  for (size_t j = 0; j < n; ++j) ++count[CubeKey(rgb[j]) + 1];
  // Keys 2, 0, 2 count as 0, 1, 0, 2 and sum to starts 0, 1, 1, 3.
  for (size_t k = 0; k < kCells; ++k) count[k + 1] += count[k];
  order.resize(n);
  // Each start moves on as it is used, so equal keys keep their input order.
  for (size_t j = 0; j < n; ++j) order[count[CubeKey(rgb[j])]++] = uint32_t(j);
}

}  // namespace gif::palette
