// The colour picker's pictures and rules, pixel by pixel at the edges of the hue bands and at the
// square's corners and edges.
#include "drawing/color_picker.h"

#include <gtest/gtest.h>

namespace pomelu::drawing {
namespace {

using engine::Color;
using engine::Color32;

Color32 Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) {
  return {r, g, b, a};
}

TEST(HueStrip, BandEdgesAndAnchors) {
  const auto px = HueStripPixels();
  ASSERT_EQ(px.size(), size_t(kHueStripWidth) * kHueStripHeight);
  auto row = [&](int y) { return px[size_t(y) * kHueStripWidth]; };
  struct Case {
    int row;
    Color32 want;
  } const cases[] = {
      {0, Rgb(255, 0, 0, 255)},     // red anchor
      {1, Rgb(255, 4, 0)},          // red to yellow: green rises by 4 a row
      {63, Rgb(255, 252, 0)},       // last row of the band
      {64, Rgb(255, 255, 0, 255)},  // yellow anchor (the band writes 255, 255 over it)
      {65, Rgb(251, 255, 0)},       // yellow to green: red falls
      {127, Rgb(3, 255, 0)},
      {128, Rgb(0, 255, 0, 255)},    // green
      {129, Rgb(0, 255, 4)},         // green to cyan: blue rises
      {192, Rgb(0, 255, 255, 255)},  // cyan
      {255, Rgb(0, 3, 255)},
      {256, Rgb(0, 0, 255, 255)},  // blue
      {319, Rgb(252, 0, 255)},
      {320, Rgb(255, 0, 255, 255)},  // purple
      {321, Rgb(255, 0, 251)},
      {383, Rgb(255, 0, 3, 255)},  // the red anchor of the top row, its blue written by the band
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.row), c.want) << "row " << c.row;
    // Every column of a row is alike.
    EXPECT_EQ(px[size_t(c.row) * kHueStripWidth + kHueStripWidth - 1], c.want) << c.row;
  }
  // A strip whose height is no multiple of six keeps its own top anchor.
  const auto odd = HueStripPixels(2, 100);  // s = 16, step = 16: rows 96 … 99 are untouched
  EXPECT_EQ(odd[size_t(99) * 2], Rgb(255, 0, 0, 255));
  EXPECT_EQ(odd[size_t(97) * 2], Rgb(0, 0, 0, 0));
}

TEST(HueStrip, SliderEndsGiveTheTopRowAndRed) {
  const auto px = HueStripPixels();
  EXPECT_EQ(HueAtSliderValue(px, kHueStripWidth, kHueStripHeight, 0), (Color32{255, 0, 3, 255}));
  EXPECT_EQ(HueAtSliderValue(px, kHueStripWidth, kHueStripHeight, 1), (Color32{255, 0, 0, 255}));
  // 0.5: row (int)(0.5 × 383) = 191, the last row of green to cyan.
  EXPECT_EQ(HueAtSliderValue(px, kHueStripWidth, kHueStripHeight, 0.5f),
            (Color32{0, 255, 252, 255}));
}

TEST(ColorPanel, CornersAndEdgesOfTheSquare) {
  const Color hue{0, 1, 0.25f, 1};
  const auto f = SaturationValuePixels(hue);
  const auto px = OpaqueBytes(f);
  const int L = kColorPanelLength;
  auto at = [&](int x, int y) { return px[size_t(y) * L + x]; };
  EXPECT_EQ(at(L - 1, L - 1), (Color32{0, 255, 64, 255})) << "top right: the pure hue";
  EXPECT_EQ(at(0, L - 1), (Color32{255, 255, 255, 255})) << "top left: white";
  for (int x : {0, 1, 128, L - 1}) EXPECT_EQ(at(x, 0), (Color32{0, 0, 0, 255})) << "bottom " << x;
  // Up the left edge, grey brightens evenly; along the top, white turns into the hue.
  EXPECT_EQ(at(0, 128), (Color32{128, 128, 128, 255}));
  EXPECT_EQ(at(128, L - 1), (Color32{127, 255, 159, 255}));
  // The middle of the right edge: the hue at half brightness.
  EXPECT_EQ(at(L - 1, 128), (Color32{0, 128, 32, 255}));
  EXPECT_FLOAT_EQ(f[size_t(L - 1) * L + L - 1].a, 1.0f);
  EXPECT_EQ(PixelAtPosition(px, L, L, {255.9f, 255.9f}), at(L - 1, L - 1)) << "truncated";
  EXPECT_EQ(PixelAtPosition(px, L, L, {0.99f, 128.5f}), at(0, 128));
}

TEST(ColorPanel, TheSquaresBytesInOnePassAreThoseOfTheFloatingPointSquare) {
  // Every hue of the strip (a byte off anywhere would show in the square and in the colour it
  // picks), colours off the strip, and the smallest squares.
  const auto strip = HueStripPixels();
  std::vector<std::pair<Color, int>> cases;
  for (int row = 0; row < kHueStripHeight; ++row)
    cases.push_back({Color::FromColor32(strip[size_t(row) * kHueStripWidth]), kColorPanelLength});
  for (Color c : {Color{0.3f, 0.7f, 0.1f, 1}, Color{1, 1, 1, 1}, Color{0, 0, 0, 0.5f}})
    for (int length : {2, 3, 17, kColorPanelLength}) cases.push_back({c, length});
  for (const auto& [hue, length] : cases) {
    const auto expected = OpaqueBytes(SaturationValuePixels(hue, length));
    const auto got = SaturationValueBytes(hue, length);
    ASSERT_EQ(got.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += !(got[i] == expected[i]);
    EXPECT_EQ(differ, 0u) << "hue " << hue.r << " " << hue.g << " " << hue.b << ", side " << length;
  }
  EXPECT_TRUE(SaturationValueBytes(Color{1, 0, 0, 1}, 0).empty());
  EXPECT_EQ(SaturationValueBytes(Color{1, 0, 0, 1}, 1).size(), 1u);
}

TEST(ColorPanel, AMarkerIsClampedAtEachEdge) {
  struct Case {
    engine::Vec2 in, out;
  } const cases[] = {
      {{-5, 100}, {0, 100}},    {{100, -3}, {100, 0}}, {{300, 100}, {255, 100}},
      {{100, 256}, {100, 255}}, {{-1, 999}, {0, 255}}, {{128.5f, 64.25f}, {128.5f, 64.25f}},
  };
  for (const Case& c : cases) {
    engine::Vec2 got = ClampMarker(c.in, 256, 256);
    EXPECT_FLOAT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
    EXPECT_FLOAT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
  }
}

}  // namespace
}  // namespace pomelu::drawing

namespace pomelu::drawing {
namespace {

// The picker placed for a colour shows that colour under its marker, up to the strip's steps.
TEST(PickerPlace, TheMarkerOverTheSquareOfTheSlidersHueShowsTheColour) {
  const std::vector<Color32> strip = HueStripPixels();
  const Color32 colours[] = {{255, 0, 0, 255},   {214, 56, 64, 255},  {44, 110, 214, 255},
                             {20, 200, 90, 255}, {250, 240, 10, 255}, {120, 30, 160, 255},
                             {255, 0, 200, 255}, {30, 30, 40, 255},   {255, 255, 255, 255}};
  for (const Color32 c : colours) {
    SCOPED_TRACE(::testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    const PickerPlace at = PickerPlaceOf(engine::Color::FromColor32(c));
    const Color32 hue = HueAtSliderValue(strip, kHueStripWidth, kHueStripHeight, at.hueSlider);
    const auto square =
        OpaqueBytes(SaturationValuePixels(engine::Color::FromColor32(at.hasHue ? hue : c)));
    const Color32 shown = PixelAtPosition(square, kColorPanelLength, kColorPanelLength, at.marker);
    EXPECT_NEAR(shown.r, c.r, 8);
    EXPECT_NEAR(shown.g, c.g, 8);
    EXPECT_NEAR(shown.b, c.b, 8);
  }
  // Greys have no hue; the marker stands at the left edge, at their value.
  const PickerPlace grey = PickerPlaceOf({0.5f, 0.5f, 0.5f, 1});
  EXPECT_FALSE(grey.hasHue);
  EXPECT_EQ(grey.marker.x, 0);
  EXPECT_EQ(grey.marker.y, std::round(0.5f * 255));
}

}  // namespace
}  // namespace pomelu::drawing
