// Row flipping and (un)premultiplying of whole pictures. Any thread.
#include "engine/render/pixels.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/platform/threads.h"

namespace engine {

namespace {

// Screen-sized pictures are converted in bands on a few threads (one per band, joined before
// returning; the calling thread converts the first band meanwhile); small ones on the calling
// thread.
template <class F>
void ForBands(int height, long long pixels, F&& band) {
  constexpr long long kParallelFrom = 1 << 20;
  unsigned n = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  if (pixels < kParallelFrom || n == 1 || height < int(n)) {
    band(0, height);
    return;
  }
  const int per = (height + int(n) - 1) / int(n);
  const int bands = (height + per - 1) / per;  // rounding up can leave the last ones empty
  ThreadGroup others;
  others.Start(bands - 1, [&band, per, height](int i) {
    const int a = (i + 1) * per;
    band(a, std::min(height, a + per));
  });
  band(0, std::min(height, per));
  others.Join();
}

void StraightRowsToArgb(const Color32* src, int width, int height, uint8_t* dst, int stride,
                        int rowFrom, int rowTo) {
  for (int row = rowFrom; row < rowTo; ++row) {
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

}  // namespace

void StraightBottomUpToArgb(const Color32* src, int width, int height, uint8_t* dst, int stride) {
  ForBands(height, (long long)width * height,
           [&](int a, int b) { StraightRowsToArgb(src, width, height, dst, stride, a, b); });
}

void StraightBottomUpToArgbInPlace(uint8_t* data, int width, int height, int stride) {
  // Row r and row height-1-r trade places, each converted on the way; a band of pairs a thread.
  const int pairs = (height + 1) / 2;
  ForBands(pairs, (long long)width * height, [&](int from, int to) {
    std::vector<Color32> upper(width), lower(width);
    for (int r = from; r < to; ++r) {
      const int s = height - 1 - r;
      uint8_t* a = data + size_t(r) * stride;
      uint8_t* b = data + size_t(s) * stride;
      std::memcpy(upper.data(), a, size_t(width) * 4);
      std::memcpy(lower.data(), b, size_t(width) * 4);
      // Row r of the result is straight row s, and the other way round.
      StraightRowsToArgb(lower.data(), width, 1, a, stride, 0, 1);
      if (s != r) StraightRowsToArgb(upper.data(), width, 1, b, stride, 0, 1);
    }
  });
}

void ArgbRectToStraightBottomUp(const uint8_t* src, int stride, int height, int x, int y, int w,
                                int h, Color32* dst) {
  ForBands(h, (long long)w * h, [&](int from, int to) {
    for (int j = from; j < to; ++j) {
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
  });
}

void ArgbToStraightBottomUp(const uint8_t* src, int stride, int width, int height, Color32* dst) {
  ArgbRectToStraightBottomUp(src, stride, height, 0, 0, width, height, dst);
}

}  // namespace engine
