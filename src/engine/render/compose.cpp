// Layer compositing with cairo, on the premultiplied renders, and the same "over" by hand (four
// pixels at a time where the processor has SSE2).
#include "engine/render/compose.h"

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

void ComposeLayers(RenderTarget& dst, std::span<const RenderTarget* const> layers) {
  dst.DrawOwn();
  cairo_t* cr = cairo_create(dst.surface());
  // The first layer replaces what the target held, the next ones go over it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  bool first = true;
  for (const RenderTarget* layer : layers) {
    if (!layer) continue;
    cairo_set_source_surface(cr, layer->surface(), 0, 0);
    cairo_paint(cr);
    if (first) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    first = false;
  }
  if (first) cairo_paint(cr);  // no layer: clear
  cairo_destroy(cr);
  cairo_surface_flush(dst.surface());
  dst.damage().AddAll();
  dst.blank = false;
  dst.Touch();
}

void ComposeOverRow(const uint32_t* under, const uint32_t* over, int width, uint32_t* out) {
  // d = s + d * (255 - s.a) / 255 per channel, rounded as cairo's compositor rounds.
  auto mul = [](uint32_t v, uint32_t a) {
    uint32_t t = v * a + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time, the same sums: (t >> 8) + t) >> 8 is the high half of t * 0x101 for
  // every t up to 255 * 255 + 0x80. A clear group leaves `under` as it is, and a layer is mostly
  // clear.
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
  const __m128i half = _mm_set1_epi16(0x80), k101 = _mm_set1_epi16(0x101);
  for (; x + 4 <= width; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), d);
      continue;
    }
    __m128i a = _mm_srli_epi32(s, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i k = _mm_xor_si128(a, ones);  // 255 - alpha in every byte
    auto mulHalf = [&](__m128i dv, __m128i kv) {
      return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(dv, kv), half), k101);
    };
    const __m128i lo = mulHalf(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(k, zero));
    const __m128i hi = mulHalf(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(k, zero));
    const __m128i r = _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
#endif
  for (; x < width; ++x) {
    const uint32_t s = over[x], d = under[x];
    const uint32_t sa = s >> 24;
    if (sa == 255 || d == 0) {
      out[x] = s;
      continue;
    }
    if (s == 0) {
      out[x] = d;
      continue;
    }
    const uint32_t k = 255 - sa;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t c = ((s >> shift) & 0xff) + mul((d >> shift) & 0xff, k);
      r |= (c > 255 ? 255 : c) << shift;
    }
    out[x] = r;
  }
}

void ComposeFaintOverRow(const uint32_t* under, const uint32_t* over, int faint, int width,
                         uint32_t* out) {
  auto mul = [](uint32_t v, uint32_t a) {
    uint32_t t = v * a + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  const uint32_t m = uint32_t(faint);
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(0xff);
  const __m128i half = _mm_set1_epi16(0x80), k101 = _mm_set1_epi16(0x101);
  const __m128i mv = _mm_set1_epi16(short(m));
  auto mul16 = [&](__m128i v, __m128i a) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, a), half), k101);
  };
  for (; x + 4 <= width; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), d);
      continue;
    }
    const __m128i sl = mul16(_mm_unpacklo_epi8(s, zero), mv);
    const __m128i sh = mul16(_mm_unpackhi_epi8(s, zero), mv);
    // 255 - the faint alpha, in the four lanes of each pixel.
    const __m128i kl =
        _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(sl, 0xff), 0xff));
    const __m128i kh =
        _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, 0xff), 0xff));
    const __m128i dl = mul16(_mm_unpacklo_epi8(d, zero), kl);
    const __m128i dh = mul16(_mm_unpackhi_epi8(d, zero), kh);
    const __m128i r = _mm_adds_epu8(_mm_packus_epi16(sl, sh), _mm_packus_epi16(dl, dh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
#endif
  for (; x < width; ++x) {
    const uint32_t s = over[x], d = under[x];
    if (s == 0) {
      out[x] = d;
      continue;
    }
    const uint32_t k = 255 - mul(s >> 24, m);
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t c = mul((s >> shift) & 0xff, m) + mul((d >> shift) & 0xff, k);
      r |= (c > 255 ? 255 : c) << shift;
    }
    out[x] = r;
  }
}

int FaintnessOf(double opacity) {
  // Asked of cairo itself: an opaque white pixel painted at the opacity over a clear one.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_surface_t* white = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(white);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cr = cairo_create(probe);
  cairo_set_source_surface(cr, white, 0, 0);
  cairo_paint_with_alpha(cr, opacity);
  cairo_destroy(cr);
  cairo_surface_flush(probe);
  const int faint =
      int(*reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(probe)) >> 24);
  cairo_surface_destroy(white);
  cairo_surface_destroy(probe);
  return faint;
}

}  // namespace engine
