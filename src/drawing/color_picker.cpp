// The colour picker's pictures and rules; see color_picker.h.
#include "drawing/color_picker.h"

#include <algorithm>
#include <cmath>

namespace pomelu::drawing {

using engine::Color;
using engine::Color32;

// Paints the picker's two pictures and translates between a colour and the two positions that
// select it. HueAtSliderValue reads a hue from the strip, that hue can feed SaturationValueBytes,
// and PixelAtPosition samples the resulting square at a marker that ClampMarker holds inside.
// PickerPlaceOf goes the other way, from a colour to slider value and marker. The functions share
// no state, and the vectors carry no dimensions, so a reader must be given the width and height
// the picture was built with.
std::vector<Color32> HueStripPixels(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  std::vector<Color32> px(size_t(width) * height, Color32{0, 0, 0, 0});
  const int s = height / 6;
  if (s <= 0) return px;
  const int step = 256 / s;
  auto at = [&](int x, int y) -> Color32& { return px[size_t(y) * width + x]; };
  static constexpr Color32 kAnchors[] = {{255, 0, 0, 255}, {255, 255, 0, 255},
                                         {0, 255, 0, 255}, {0, 255, 255, 255},
                                         {0, 0, 255, 255}, {255, 0, 255, 255}};
  for (int x = 0; x < width; ++x) {
    for (int b = 0; b < 6; ++b) at(x, b * s) = kAnchors[b];
    at(x, height - 1) = kAnchors[0];
    // Each band writes two channels and relies on the zero fill for the third. At the default
    // height s is 64 and step 4, so up ends at 252 and down at 3; the full 255 comes with the next
    // band's first row.
    for (int k = 0; k < s; ++k) {
      const auto up = uint8_t(k * step), down = uint8_t(255 - k * step);
      at(x, k).r = 255, at(x, k).g = up;
      at(x, s + k).r = down, at(x, s + k).g = 255;
      at(x, 2 * s + k).g = 255, at(x, 2 * s + k).b = up;
      at(x, 3 * s + k).b = 255, at(x, 3 * s + k).g = down;
      at(x, 4 * s + k).b = 255, at(x, 4 * s + k).r = up;
      at(x, 5 * s + k).r = 255, at(x, 5 * s + k).b = down;
    }
  }
  return px;
}

Color32 HueAtSliderValue(const std::vector<Color32>& strip, int width, int height, float value) {
  if (strip.empty() || width <= 0 || height <= 0) return {0, 0, 0, 255};
  int row = int((1 - value) * float(height - 1));
  // Keeps the row inside the strip for slider values outside 0 … 1.
  row = std::clamp(row, 0, height - 1);
  Color32 c = strip[size_t(row) * width];
  c.a = 255;
  return c;
}

std::vector<Color> SaturationValuePixels(Color endColor, int length) {
  // Returns before n becomes 0 and divides: length 1 gives the single pixel endColor, 0 or less an
  // empty picture.
  if (length < 2)
    return std::vector<Color>(size_t(std::max(length, 0)) * std::max(length, 0), endColor);
  const Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
  const float n = float(length - 1);
  const Color d{(endColor.r - white.r) / n, (endColor.g - white.g) / n, (endColor.b - white.b) / n,
                (endColor.a - white.a) / n};
  std::vector<Color> px(size_t(length) * length);
  for (int x = 0; x < length; ++x) {
    const Color top{white.r + d.r * x, white.g + d.g * x, white.b + d.b * x, white.a + d.a * x};
    const Color e{(top.r - black.r) / n, (top.g - black.g) / n, (top.b - black.b) / n,
                  (top.a - black.a) / n};
    for (int y = 0; y < length; ++y)
      px[size_t(y) * length + x] = {black.r + e.r * y, black.g + e.g * y, black.b + e.b * y,
                                    black.a + e.a * y};
  }
  return px;
}

std::vector<Color32> OpaqueBytes(const std::vector<Color>& pixels) {
  // The clamp comes first because a value outside 0 … 255 would wrap in the cast; 0.25 gives 63.75
  // and so 64.
  auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  std::vector<Color32> out(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    out[i] = {byte(pixels[i].r), byte(pixels[i].g), byte(pixels[i].b), 255};
  return out;
}

std::vector<Color32> SaturationValueBytes(Color endColor, int length) {
  if (length < 2) return OpaqueBytes(SaturationValuePixels(endColor, length));
  // The same floating-point steps as SaturationValuePixels, column by column, so that every
  // value and so every byte is the same; black is 0 in every colour channel.
  const Color white{1, 1, 1, 1};
  const float n = float(length - 1);
  const Color d{(endColor.r - white.r) / n, (endColor.g - white.g) / n, (endColor.b - white.b) / n,
                (endColor.a - white.a) / n};
  // The rise per row depends on the column alone, so it is worked out once per column and reused
  // by every row, which lets the loop below write the pixels in memory order.
  std::vector<float> er(length), eg(length), eb(length);
  for (int x = 0; x < length; ++x) {
    er[x] = (white.r + d.r * x - 0) / n;
    eg[x] = (white.g + d.g * x - 0) / n;
    eb[x] = (white.b + d.b * x - 0) / n;
  }
  // lround of a value in 0 … 255 is floor(v + 0.5), exact in double: no call per channel.
  auto byte = [](float v) {
    // The product stays in float, as in OpaqueBytes, so both round the same number; only adding
    // the half is done in double.
    return uint8_t(int(double(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5));
  };
  std::vector<Color32> out(size_t(length) * length);
  for (int y = 0; y < length; ++y) {
    Color32* row = out.data() + size_t(y) * length;
    const float fy = float(y);
    for (int x = 0; x < length; ++x)
      row[x] = {byte(0 + er[x] * fy), byte(0 + eg[x] * fy), byte(0 + eb[x] * fy), 255};
  }
  return out;
}

Color32 PixelAtPosition(const std::vector<Color32>& pixels, int width, int height,
                        engine::Vec2 pos) {
  if (pixels.empty() || width <= 0 || height <= 0) return {0, 0, 0, 0};
  // The cast comes before the clamp, so 255.9 reads column 255 and -0.5 reads column 0.
  const int x = std::clamp(int(pos.x), 0, width - 1), y = std::clamp(int(pos.y), 0, height - 1);
  return pixels[size_t(y) * width + x];
}

PickerPlace PickerPlaceOf(Color c, int stripHeight, int length) {
  const float r = std::clamp(c.r, 0.0f, 1.0f), g = std::clamp(c.g, 0.0f, 1.0f),
              b = std::clamp(c.b, 0.0f, 1.0f);
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b}), span = hi - lo;
  PickerPlace out;
  const float side = float(std::max(length, 1) - 1);
  // Black has hi 0 and would divide by zero; it counts as unsaturated, which puts the marker at
  // the bottom left.
  const float saturation = hi > 0 ? span / hi : 0;
  out.marker = {std::round(saturation * side), std::round(hi * side)};
  // Greys would divide by a zero span below, and a strip under two rows by stripHeight - 1; the
  // slider value then keeps its default.
  if (span <= 0 || stripHeight < 2) return out;
  // The hue in sixths of the circle, 0 at red, as the strip's bands run upwards.
  float h;
  if (hi == r)
    h = (g - b) / span;
  else if (hi == g)
    h = 2 + (b - r) / span;
  else
    h = 4 + (r - g) / span;
  // Reds with more blue than green come out negative: (255, 0, 200) gives -0.784, which wraps to
  // 5.216 in the last band.
  if (h < 0) h += 6;
  // Uses the same integer band height as HueStripPixels: 5.216 × 64 rounds to row 334. The half
  // row added below aims at the middle of that row, so float error cannot tip the truncation to
  // 333. A hue just below 6 can round to row 384, past the top, and the clamp then gives slider
  // value 0.
  const float row = std::round(h * float(stripHeight / 6));
  // The slider value whose row, (int)((1 - v) × (H − 1)), is `row`.
  out.hueSlider = std::clamp(1 - (row + 0.5f) / float(stripHeight - 1), 0.0f, 1.0f);
  out.hasHue = true;
  return out;
}

// Positions inside keep their fraction, which PixelAtPosition later truncates.
engine::Vec2 ClampMarker(engine::Vec2 p, int width, int height) {
  if (p.x <= 0) p.x = 0;
  if (p.y <= 0) p.y = 0;
  if (p.x >= float(width - 1)) p.x = float(width - 1);
  if (p.y >= float(height - 1)) p.y = float(height - 1);
  return p;
}

}  // namespace pomelu::drawing
