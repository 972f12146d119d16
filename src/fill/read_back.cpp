// The read-back passes; see read_back.h.
#include "fill/read_back.h"

#include <algorithm>

#include "engine/render/pixels.h"

namespace pomelu::fill {

void SolidColorPass(const uint8_t* argb, int stride, int height, int x, int y, int w, int h,
                    engine::Color32* out) {
  engine::ArgbRectToStraightBottomUp(argb, stride, height, x, y, w, h, out);
}

void FilterColorPass(engine::Color32* px, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (px[i].a < kFringeAlpha) px[i] = {0, 0, 0, 0};
}

void RenderForReadBack(engine::Camera& cam) {
  // A camera that keeps group pictures is never drawn by itself; for this one drawing it is,
  // from the very pictures it keeps, which makes the read-back cost a copy of each layer picture
  // and the few newest elements.
  const bool keeps = cam.keepsGroupViews, caches = cam.cacheFinishedElements;
  cam.keepsGroupViews = false;
  cam.cacheFinishedElements = true;
  cam.RenderWhole();
  cam.keepsGroupViews = keeps;
  cam.cacheFinishedElements = caches;
}

std::vector<engine::Color32> ReadPixelsWithShader(const engine::RenderTarget& rt, int x, int y,
                                                  int w, int h) {
  std::vector<engine::Color32> out(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
  if (out.empty()) return out;
  // The part of the rectangle inside the target; the rest stays transparent.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, rt.width()), y1 = std::min(y + h, rt.height());
  if (x1 <= x0 || y1 <= y0) return out;
  const uint8_t* argb = rt.FlushedArgb();
  if (x0 == x && y0 == y && x1 - x0 == w && y1 - y0 == h) {
    SolidColorPass(argb, rt.stride(), rt.height(), x, y, w, h, out.data());
  } else {
    std::vector<engine::Color32> part(size_t(x1 - x0) * size_t(y1 - y0));
    SolidColorPass(argb, rt.stride(), rt.height(), x0, y0, x1 - x0, y1 - y0, part.data());
    for (int row = y0; row < y1; ++row)
      std::copy_n(part.begin() + size_t(row - y0) * (x1 - x0), x1 - x0,
                  out.begin() + size_t(row - y) * w + (x0 - x));
  }
  FilterColorPass(out.data(), out.size());
  return out;
}

void ReadRenderTextureWithShader(engine::Texture& tex, const engine::RenderTarget& rt, int x, int y,
                                 int width, int height) {
  tex.filterMode = engine::FilterMode::Point;
  std::vector<engine::Color32> px = ReadPixelsWithShader(rt, x, y, width, height);
  std::vector<engine::Color32>& dst = tex.pixels();
  dst.assign(size_t(tex.width()) * tex.height(), {0, 0, 0, 0});
  const int w = std::min(width, tex.width()), h = std::min(height, tex.height());
  for (int row = 0; row < h; ++row)
    std::copy_n(px.begin() + size_t(row) * width, w, dst.begin() + size_t(row) * tex.width());
  tex.Apply();
}

}  // namespace pomelu::fill
