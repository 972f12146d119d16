// The colour picker's pictures and rules, as plain code: the hue strip (six bands from red
// through yellow, green, cyan, blue and purple back to red, bottom to top), the
// saturation-value square for one hue (white to the hue across the top, black along the bottom),
// the colour under the hue slider and under the marker, and the marker's clamp. Pictures are
// W × H pixels, row 0 at the bottom, as textures are addressed. No scene. Any thread.
#pragma once

#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"

namespace pomelu::drawing {

// The strip's default size.
inline constexpr int kHueStripWidth = 16;
inline constexpr int kHueStripHeight = 384;
// The square's default side.
inline constexpr int kColorPanelLength = 256;

// The hue strip's pixels, `width` × `height`. With s = height / 6 and step = 256 / s (integer
// divisions), rows k of band b (from row b × s) ramp one channel by k × step while the others
// stay; the anchor rows 0, s, …, 5s and height − 1 are the pure colours the bands then overwrite.
// Alpha is 0 but on the anchor rows (255), as the picture is built; a texture that keeps no alpha
// reads it as 255.
std::vector<engine::Color32> HueStripPixels(int width = kHueStripWidth,
                                            int height = kHueStripHeight);
// The strip's colour at a hue slider value (0 … 1): column 0, row (int)((1 − value) × (H − 1)),
// read as an opaque colour (the strip's texture keeps no alpha). Value 0 is the top row, 1 the
// bottom row (red).
engine::Color32 HueAtSliderValue(const std::vector<engine::Color32>& strip, int width, int height,
                                 float value);

// The square for the hue `endColor`, `length` × `length`, in floating point: the top row runs
// from white (column 0) to `endColor` (the last column), and every column runs from black at
// row 0 up to its top colour, all channels (alpha too) in straight lines.
std::vector<engine::Color> SaturationValuePixels(engine::Color endColor,
                                                 int length = kColorPanelLength);
// What an 8-bit picture without alpha shows of floating-point colours: each channel rounded to
// the nearest of 0 … 255, alpha 255.
std::vector<engine::Color32> OpaqueBytes(const std::vector<engine::Color>& pixels);
// OpaqueBytes(SaturationValuePixels(endColor, length)) in one pass, without the floating-point
// picture: the same bytes at a fraction of the time (the square is made anew for every hue).
std::vector<engine::Color32> SaturationValueBytes(engine::Color endColor,
                                                  int length = kColorPanelLength);
// The pixel at column (int)pos.x, row (int)pos.y (truncation) of a `width` × `height` picture;
// positions outside read the nearest edge pixel.
engine::Color32 PixelAtPosition(const std::vector<engine::Color32>& pixels, int width, int height,
                                engine::Vec2 pos);

// Where the picker stands for a colour: the hue slider's value and the marker's place on the
// square (its pixel coordinates), so that it opens at the current colour. The hue, saturation
// and value of `c` become the strip's row (the slider value that reads it), the square's column
// (saturation, white at 0) and row (value, black at 0). A grey has no hue: `hasHue` is false and
// the slider may stay where it is.
struct PickerPlace {
  float hueSlider = 1;
  engine::Vec2 marker;
  bool hasHue = false;
};
PickerPlace PickerPlaceOf(engine::Color c, int stripHeight = kHueStripHeight,
                          int length = kColorPanelLength);

// A dragged marker's position, clamped one coordinate at a time: x ≤ 0 → 0, y ≤ 0 → 0,
// x ≥ width − 1 → width − 1, y ≥ height − 1 → height − 1.
engine::Vec2 ClampMarker(engine::Vec2 pos, int width, int height);

}  // namespace pomelu::drawing
