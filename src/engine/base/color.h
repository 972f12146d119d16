// Colour types shared by every layer: Color32 (8-bit straight RGBA, the pixel of every stored
// picture) and Color (four floats, what renderers and the pen use). Plain values; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};
static_assert(sizeof(Color32) == 4, "Color32 must be four packed bytes");

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;

  // Float to byte as the renderers and pickers do it: clamp, scale, round to nearest.
  Color32 ToColor32() const {
    auto c = [](float v) {
      v = v < 0 ? 0 : (v > 1 ? 1 : v);
      return static_cast<uint8_t>(std::lround(v * 255.0f));
    };
    return {c(r), c(g), c(b), c(a)};
  }
  static Color FromColor32(Color32 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  }
};

}  // namespace engine
