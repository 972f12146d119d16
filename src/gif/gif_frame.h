// The pictures the GIF module hands around: GifFrame (one picture, straight RGBA, row 0 at the
// bottom like every stored picture) and GifImage (a decoded animation: its frames and its one
// frame delay). Plain values; a frame or an image belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/color.h"

namespace gif {

using engine::Color;
using engine::Color32;

struct GifFrame {
  GifFrame() = default;
  // Makes width × height transparent pixels.
  GifFrame(int w, int h) : width(w), height(h), pixels(size_t(w > 0 ? w : 0) * (h > 0 ? h : 0)) {}

  int width = 0, height = 0;
  std::vector<Color32> pixels;  // width × height, row 0 at the bottom

  // Pixel x of row y counted from the bottom.
  void SetPixel(int x, int y, Color32 c) { pixels[size_t(y) * width + x] = c; }
  // Pixel x of row y counted from the top.
  void SetPixelEx(int x, int y, Color32 c) { pixels[size_t(height - 1 - y) * width + x] = c; }
  void Clear(Color c);
};

struct GifImage {
  GifImage() = default;
  GifImage(int w, int h) : width(w), height(h) {}

  int width = 0, height = 0;
  // The frame delay in hundredths of a second: the last positive delay the file gave, else 0.
  float timePerFrame = 0;
  bool m_Loop = false;
  std::vector<GifFrame> m_Frames;

  const std::vector<GifFrame>& frames() const { return m_Frames; }
  void AddFrame(GifFrame frame) { m_Frames.push_back(std::move(frame)); }
};

}  // namespace gif
