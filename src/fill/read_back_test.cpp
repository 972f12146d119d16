// The read-back passes on a target drawn by cairo: straight colours, and the faint fringe of an
// antialiased outline cleared so the area inside is one exact colour.
#include "fill/read_back.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

namespace pomelu::fill {
namespace {

using engine::Color32;

// An antialiased ring of the pen colour on a clear 64 × 64 target.
std::unique_ptr<engine::RenderTarget> Ring() {
  auto rt = std::make_unique<engine::RenderTarget>(64, 64);
  cairo_t* cr = cairo_create(rt->surface());
  cairo_set_source_rgba(cr, 26 / 255.0, 26 / 255.0, 31 / 255.0, 1);
  cairo_set_line_width(cr, 2.3);
  cairo_arc(cr, 32.3, 31.7, 20.2, 0, 6.2831853);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return rt;
}

TEST(ReadBack, LeavesInkInStraightColoursAndClearsTheFaintFringe) {
  auto rt = Ring();
  auto raw = rt->ReadPixels();
  auto px = ReadPixelsWithShader(*rt, 0, 0, 64, 64);
  ASSERT_EQ(px.size(), raw.size());
  int fringe = 0, kept = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    if (raw[i].a < kFringeAlpha) {
      fringe += raw[i].a > 0;
      EXPECT_EQ(px[i], (Color32{0, 0, 0, 0})) << i;
    } else {
      ++kept;
      EXPECT_EQ(px[i], raw[i]) << i;
    }
  }
  EXPECT_GT(fringe, 0);  // the ring does have a faint fringe
  EXPECT_GT(kept, 100);
  // Inside and outside the ring each read as one colour.
  std::set<uint32_t> inside;
  for (int y = 24; y < 40; ++y)
    for (int x = 24; x < 40; ++x) {
      const Color32 c = px[size_t(y) * 64 + x];
      inside.insert(uint32_t(c.r) | c.g << 8 | c.b << 16 | uint32_t(c.a) << 24);
    }
  EXPECT_EQ(inside.size(), 1u);
}

TEST(ReadBack, ReadsARectangleIntoATextureAndClipsAtTheTarget) {
  auto rt = Ring();
  auto all = ReadPixelsWithShader(*rt, 0, 0, 64, 64);
  engine::Texture tex(20, 10);
  tex.filterMode = engine::FilterMode::Bilinear;
  ReadRenderTextureWithShader(tex, *rt, 5, 7, 20, 10);
  EXPECT_EQ(tex.filterMode, engine::FilterMode::Point);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(tex.pixels()[size_t(y) * 20 + x], all[size_t(y + 7) * 64 + x + 5]) << x << "," << y;
  // Half of this rectangle lies beyond the right edge: that half reads transparent.
  auto part = ReadPixelsWithShader(*rt, 54, 20, 20, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(part[size_t(y) * 20 + x],
                x < 10 ? all[size_t(y + 20) * 64 + 54 + x] : (Color32{0, 0, 0, 0}));
}

}  // namespace
}  // namespace pomelu::fill
