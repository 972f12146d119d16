// Row flipping and (un)premultiplying of whole pictures. Any thread.
#include "engine/render/pixels.h"

#include <cstring>

namespace engine {

void StraightBottomUpToArgb(const Color32* src, int width, int height, uint8_t* dst, int stride) {
  for (int row = 0; row < height; ++row) {
    const Color32* s = src + size_t(height - 1 - row) * width;
    auto* d = reinterpret_cast<uint32_t*>(dst + size_t(row) * stride);
    for (int x = 0; x < width; ++x) {
      Color32 c = s[x];
      if (c.a == 255)
        d[x] = 0xff000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
      else if (c.a == 0)
        d[x] = 0;
      else
        d[x] = PremultiplyToArgb(c);
    }
  }
}

void ArgbRectToStraightBottomUp(const uint8_t* src, int stride, int height, int x, int y, int w,
                                int h, Color32* dst) {
  for (int j = 0; j < h; ++j) {
    int row = height - 1 - (y + j);  // bottom-left y to top-first row
    auto* s = reinterpret_cast<const uint32_t*>(src + size_t(row) * stride) + x;
    Color32* d = dst + size_t(j) * w;
    for (int i = 0; i < w; ++i) {
      uint32_t p = s[i];
      uint32_t a = p >> 24;
      if (a == 255)
        d[i] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
      else
        d[i] = UnpremultiplyArgb(p);
    }
  }
}

void ArgbToStraightBottomUp(const uint8_t* src, int stride, int width, int height, Color32* dst) {
  ArgbRectToStraightBottomUp(src, stride, height, 0, 0, width, height, dst);
}

}  // namespace engine
