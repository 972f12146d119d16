// Conversions at the engine boundary between the stored picture layout (straight RGBA Color32,
// row 0 at the bottom) and cairo's premultiplied ARGB32 (native-endian words, row 0 at the top).
// This is the only place where the two meet. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "engine/base/color.h"

namespace engine {

// Premultiplies with exact rounding: round(c * a / 255).
inline uint32_t PremultiplyToArgb(Color32 c) {
  auto mul = [](uint32_t v, uint32_t a) {
    uint32_t t = v * a + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  return (uint32_t(c.a) << 24) | (mul(c.r, c.a) << 16) | (mul(c.g, c.a) << 8) | mul(c.b, c.a);
}

// Un-premultiplies with rounding to nearest: round(c * 255 / a), clamped to 255.
inline Color32 UnpremultiplyArgb(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 0) return {0, 0, 0, 0};
  auto un = [a](uint32_t v) {
    uint32_t r = (v * 255 + a / 2) / a;
    return uint8_t(r > 255 ? 255 : r);
  };
  return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), uint8_t(a)};
}

// Whole pictures. `stride` is the byte length of one ARGB32 row; rows are flipped on the way.
void StraightBottomUpToArgb(const Color32* src, int width, int height, uint8_t* dst, int stride);
// The same where the pixels are: `data` holds straight pixels bottom row first, rows `stride`
// bytes apart, and is left holding the ARGB32 picture.
void StraightBottomUpToArgbInPlace(uint8_t* data, int width, int height, int stride);
void ArgbToStraightBottomUp(const uint8_t* src, int stride, int width, int height, Color32* dst);
// A sub-rectangle in bottom-left coordinates (x, y from the bottom row) of the ARGB picture.
void ArgbRectToStraightBottomUp(const uint8_t* src, int stride, int height, int x, int y, int w,
                                int h, Color32* dst);

}  // namespace engine
