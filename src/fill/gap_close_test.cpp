// The fill that closes gaps: small grids for the widths at which a gap shuts, an antialiased
// ring with a gap as the bucket reads it back, and random pictures against the exact kernel.
#include "fill/gap_close.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/testing/pixel_grid.h"
#include "fill/flood_fill.h"
#include "fill/read_back.h"

namespace pomelu::fill {
namespace {

using engine::Color32;
using engine::testing::PixelLegend;
using engine::testing::PixelsMatchGrid;

constexpr Color32 kClear{0, 0, 0, 0};
constexpr Color32 kInk{26, 26, 31, 255};
constexpr Color32 kNew{255, 235, 4, 255};
const PixelLegend kLegend = {{'.', kClear}, {'#', kInk}, {'o', kNew}};

// A grid (top row first) as a picture, bottom row first.
std::vector<Color32> Picture(const std::vector<std::string>& grid) {
  return engine::testing::PixelsFromGrid(grid, kLegend);
}

// A box with walls two pixels thick and a gap of `gapRows` rows in its right wall, on paper wide
// enough around it that a leak has somewhere to go.
struct Box {
  static constexpr int W = 48, H = 48, kLo = 8, kHi = 39;  // the walls: kLo, kLo + 1, kHi - 1, kHi
  std::vector<Color32> pixels = std::vector<Color32>(size_t(W) * H, kClear);
  explicit Box(int gapRows) {
    for (int y = kLo; y <= kHi; ++y)
      for (int x = kLo; x <= kHi; ++x) {
        const bool wall = x <= kLo + 1 || x >= kHi - 1 || y <= kLo + 1 || y >= kHi - 1;
        const bool gap = x >= kHi - 1 && y >= 24 - gapRows / 2 && y < 24 - gapRows / 2 + gapRows;
        if (wall && !gap) pixels[size_t(y) * W + x] = kInk;
      }
  }
};

TEST(GapClose, ShutsAGapUpToTheWidthAndFillsRightUpToTheLine) {
  struct Case {
    int gapRows, closeUpTo;
    bool leaks;
  };
  const Case cases[] = {{3, 0, true},  {3, 2, true}, {3, 3, false}, {3, 4, false},
                        {1, 1, false}, {5, 4, true}, {8, 8, false}, {9, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("a gap of " + std::to_string(c.gapRows) + " closed up to " +
                 std::to_string(c.closeUpTo));
    std::vector<Color32> px = Box(c.gapRows).pixels;
    FillClosingGaps(px, Box::W, Box::H, 24, 24, kNew, c.closeUpTo);
    EXPECT_EQ(px[0] == kNew, c.leaks);
    // Inside, every pixel up to the walls is filled.
    int unfilled = 0;
    for (int y = Box::kLo + 2; y <= Box::kHi - 2; ++y)
      for (int x = Box::kLo + 2; x <= Box::kHi - 2; ++x)
        unfilled += px[size_t(y) * Box::W + x] != kNew;
    EXPECT_EQ(unfilled, 0);
  }
}

TEST(GapClose, ClampsTheWidthToZeroToEight) {
  EXPECT_EQ(ClampGapClose(-3), 0);
  EXPECT_EQ(ClampGapClose(0), 0);
  EXPECT_EQ(ClampGapClose(5), 5);
  EXPECT_EQ(ClampGapClose(8), 8);
  EXPECT_EQ(ClampGapClose(40), 8);
  // A width beyond the range fills as the widest: a gap of nine still leaks.
  const std::vector<std::string> corridor = {
      "#.........#",  //
      "#.........#",  //
      "#.........#",
  };
  std::vector<Color32> wide = Picture(corridor), eight = Picture(corridor);
  FillClosingGaps(wide, 11, 3, 5, 1, kNew, 1000);
  FillClosingGaps(eight, 11, 3, 5, 1, kNew, 8);
  EXPECT_EQ(wide, eight);
}

// A ring drawn as the pen draws, antialiased, with a gap of `gap` pixels cut out of it, read back
// as the bucket reads a layer.
struct Ring {
  static constexpr int W = 200, H = 200;
  static constexpr double R = 60, kLine = 6;  // the middle of the line, its width
  std::vector<Color32> pixels;
  double gap;
  explicit Ring(double gap) : gap(gap) {
    engine::RenderTarget rt(W, H);
    cairo_t* cr = cairo_create(rt.surface());
    cairo_set_source_rgba(cr, 26 / 255.0, 26 / 255.0, 31 / 255.0, 1);
    cairo_set_line_width(cr, kLine);
    cairo_arc(cr, W / 2.0, H / 2.0, R, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The gap: a clear band across the line at the right.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, GapLeft(), H / 2.0 - gap / 2, 20, gap);
    cairo_fill(cr);
    cairo_destroy(cr);
    pixels = ReadPixelsWithShader(rt, 0, 0, W, H);
  }
  static double GapLeft() { return W / 2.0 + R - 10; }
  bool InGap(int x, int y) const {
    return x + 1 > GapLeft() && std::abs(y + 0.5 - H / 2.0) < gap / 2 + 1;
  }
  static double Distance(int x, int y) { return std::hypot(x + 0.5 - W / 2.0, y + 0.5 - H / 2.0); }
};

TEST(GapClose, ARingWithAThreePixelGapFillsInsideOnlyOnceGapsCloseAtFour) {
  const Ring ring(3);
  auto fill = [&](int gap) {
    std::vector<Color32> px = ring.pixels;
    FillClosingGaps(px, Ring::W, Ring::H, Ring::W / 2, Ring::H / 2, kNew, gap);
    return px;
  };
  // Outside the ring, far from it.
  auto outside = [](const std::vector<Color32>& px) { return px[size_t(10) * Ring::W + 10]; };
  EXPECT_EQ(outside(fill(0)), kNew) << "the exact fill leaks through the gap";
  const std::vector<Color32> px = fill(4);
  EXPECT_EQ(outside(px), kClear);
  // No seam: every pixel inside the middle of the line is opaque (filled, or line over fill),
  // except in the gap, where there is no line to meet; nothing beyond the line is touched.
  int seam = 0, leak = 0;
  for (int y = 0; y < Ring::H; ++y)
    for (int x = 0; x < Ring::W; ++x) {
      const double d = Ring::Distance(x, y);
      const Color32 c = px[size_t(y) * Ring::W + x];
      if (d < Ring::R && c.a != 255 && !ring.InGap(x, y)) ++seam;
      if (d > Ring::R + Ring::kLine && c != kClear) ++leak;
    }
  EXPECT_EQ(seam, 0);
  EXPECT_EQ(leak, 0);
}

// On any picture and at any width, the fill changes only pixels the exact fill changes, and to
// what the exact fill makes of them: closing gaps can hold a fill back, never take it further.
TEST(GapClose, ChangesNothingTheExactFillLeavesOnRandomPictures) {
  std::mt19937 rng(5);
  const Color32 palette[] = {kClear, kInk, {26, 26, 31, 120}};
  for (int round = 0; round < 40; ++round) {
    const int w = 20 + int(rng() % 130), h = 10 + int(rng() % 60);
    std::vector<Color32> px(size_t(w) * h);
    // Mostly paper with scattered short lines.
    for (auto& c : px) c = rng() % 6 == 0 ? palette[1 + rng() % 2] : kClear;
    const int gx = int(rng() % unsigned(w)), gy = int(rng() % unsigned(h)), gap = int(rng() % 9);
    std::vector<Color32> exact = px, closed = px;
    FloodFill::Run(exact, w, h, gx, gy, kNew);
    FillClosingGaps(closed, w, h, gx, gy, kNew, gap);
    SCOPED_TRACE("round " + std::to_string(round) + " gap " + std::to_string(gap));
    int wrong = 0;
    for (size_t i = 0; i < px.size(); ++i) wrong += closed[i] != px[i] && closed[i] != exact[i];
    EXPECT_EQ(wrong, 0);
    if (gap == 0) {
      EXPECT_EQ(closed, exact);
    }
  }
}

// A tap in a place narrower than the closing width (everything there is covered) fills that
// place exactly instead of nothing.
TEST(GapClose, FillsANarrowPlaceExactly) {
  const std::vector<std::string> narrow = {
      "#########",  //
      "#.......#",  //
      "#.......#",  //
      "#########",
  };
  std::vector<Color32> px = Picture(narrow);
  FillClosingGaps(px, 9, 4, 4, 1, kNew, 6);
  EXPECT_TRUE(
      PixelsMatchGrid(px, 9, {"#########", "#ooooooo#", "#ooooooo#", "#########"}, kLegend));
}

TEST(GapClose, TheBackgroundFillGivesTheSamePictureAndTakesOneFillAtATime) {
  const Ring ring(3);
  std::vector<Color32> direct = ring.pixels;
  FillClosingGaps(direct, Ring::W, Ring::H, 100, 100, kNew, 4);
  GapCloseFill f;
  ASSERT_TRUE(f.Start(ring.pixels, Ring::W, Ring::H, 100, 100, kNew, 4));
  EXPECT_FALSE(f.Start(ring.pixels, Ring::W, Ring::H, 100, 100, kNew, 4));
  f.Join();
  ASSERT_TRUE(f.Done());
  EXPECT_EQ(f.TakePicture(), direct);
  EXPECT_FALSE(f.Busy());
  EXPECT_FALSE(f.Start({}, Ring::W, Ring::H, 100, 100, kNew, 4));
}

}  // namespace
}  // namespace pomelu::fill
