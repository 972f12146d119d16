// Thumbnail scaling; see thumbnail.h. Reentrant, any thread.
#include "format/thumbnail.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pomelu {
namespace {

bool SizesFit(size_t have, int w, int h) {
  // The signs are tested first because a negative size cast to unsigned would turn huge; in 64
  // bits the product of two positive ints cannot overflow.
  return w > 0 && h > 0 && have >= static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

}  // namespace

std::vector<engine::Color32> ScaleTexture(std::span<const engine::Color32> source, int srcW,
                                          int srcH, int targetW, int targetH) {
  if (!SizesFit(source.size(), srcW, srcH) || targetW <= 0 || targetH <= 0) return {};
  std::vector<engine::Color32> out(static_cast<size_t>(targetW) * targetH);
  for (int y = 0; y < targetH; ++y) {
    // Dividing as double keeps the fraction, and y < targetH keeps sy below srcH, so y0 is a valid
    // row. With srcH 2 and targetH 75, y = 60 gives sy 1.6, y0 1, fy 0.6, and y1 is held at 1.
    const double sy = static_cast<double>(y) * srcH / targetH;
    const int y0 = static_cast<int>(sy);
    const int y1 = y0 + 1 < srcH ? y0 + 1 : srcH - 1;
    const double fy = sy - y0;
    for (int x = 0; x < targetW; ++x) {
      const double sx = static_cast<double>(x) * srcW / targetW;
      const int x0 = static_cast<int>(sx);
      const int x1 = x0 + 1 < srcW ? x0 + 1 : srcW - 1;
      const double fx = sx - x0;
      const auto& p00 = source[static_cast<size_t>(y0) * srcW + x0];
      const auto& p10 = source[static_cast<size_t>(y0) * srcW + x1];
      const auto& p01 = source[static_cast<size_t>(y1) * srcW + x0];
      const auto& p11 = source[static_cast<size_t>(y1) * srcW + x1];
      // Blends along x within row y0 (a, b) and row y1 (c, d), then between the rows by fy. The
      // weights lie in 0 to 1, so the rounded result fits a byte.
      auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const double bottom = a + (b - a) * fx;
        const double top = c + (d - c) * fx;
        return static_cast<uint8_t>(std::floor(bottom + (top - bottom) * fy + 0.5));
      };
      out[static_cast<size_t>(y) * targetW + x] = {
          mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
          mix(p00.b, p10.b, p01.b, p11.b), mix(p00.a, p10.a, p01.a, p11.a)};
    }
  }
  return out;
}

}  // namespace pomelu
