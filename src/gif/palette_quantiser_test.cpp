// The per-frame palette: few colours are kept exactly, every colour is mapped to its nearest
// entry, and the colours a drawing is made of (paper, pens) come out exact even among very many
// antialiased ones.
#include "gif/palette_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace gif {
namespace {

using engine::Color32;

int Distance(const PaletteQuantiser& q, int e, Color32 c) {
  const auto& m = q.ColorMap();
  const int dr = m[3 * e] - c.r, dg = m[3 * e + 1] - c.g, db = m[3 * e + 2] - c.b;
  return dr * dr + dg * dg + db * db;
}

// Rows of `w`: paper, and pens blended into it and into each other at every level, as
// antialiased strokes crossing leave them.
std::vector<Color32> Drawing(int w, int h, const std::vector<Color32>& pens, int levels) {
  std::vector<Color32> px(size_t(w) * h, Color32{255, 255, 255, 255});
  std::mt19937 rng(5);
  for (auto& c : px) {
    if (rng() % 3 != 0) continue;  // paper
    if (levels > 16 && rng() % 8 == 0) {
      // Rare colours of their own, as a picture on a page brings.
      c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
      continue;
    }
    const Color32 a = pens[rng() % pens.size()], b = pens[rng() % pens.size()];
    const int t = int(rng() % unsigned(levels));
    if (rng() % 2) {
      c = a;
      continue;
    }
    auto mix = [&](uint8_t x, uint8_t y) {
      return uint8_t((x * t + y * (levels - 1 - t)) / (levels - 1));
    };
    const Color32 under = rng() % 2 ? b : Color32{255, 255, 255, 255};
    c = {mix(a.r, under.r), mix(a.g, under.g), mix(a.b, under.b), uint8_t(rng())};  // alpha ignored
  }
  return px;
}

TEST(PaletteQuantiser, FewColoursAreKeptExactly) {
  struct Case {
    const char* name;
    int width;
    std::vector<Color32> px;
  };
  std::vector<Case> cases;
  {
    // Every colour a lone pixel, as antialiased edges are.
    std::vector<Color32> px;
    for (int i = 0; i < 256; ++i) px.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255});
    for (int i = 0; i < 256; ++i) px.push_back(px[size_t(i * 13 % 256)]);
    cases.push_back({"256 lone colours", 32, px});
  }
  {
    // Rows wider than a stretch of one colour may be, and wider than the blocks rows are read in.
    std::vector<Color32> px(2 * 70001, Color32{250, 250, 250, 255});
    px[3] = px[70001 + 69999] = {1, 2, 3, 255};
    px[70001] = {9, 9, 9, 0};  // alpha is ignored
    cases.push_back({"very wide rows", 70001, px});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteQuantiser q;
    q.Build(c.px, c.width, 3);
    const int rows = int(c.px.size()) / c.width;
    std::vector<uint8_t> idx(c.px.size());
    for (int row = 0; row < rows; ++row) q.MapRow(row, idx.data() + size_t(row) * c.width);
    for (size_t i = 0; i < c.px.size(); ++i) ASSERT_EQ(Distance(q, idx[i], c.px[i]), 0) << i;
  }
}

TEST(PaletteQuantiser, ManyColoursGoToTheirNearestEntryAndThePensStayExact) {
  const std::vector<Color32> pens = {{26, 26, 31, 255},  {214, 56, 64, 255},  {43, 110, 214, 255},
                                     {51, 156, 92, 255}, {242, 135, 48, 255}, {138, 84, 196, 255}};
  // Some thousands of colours, and tens of thousands (lone pixels of a photograph among them).
  for (int levels : {16, 256}) {
    SCOPED_TRACE(levels);
    const int w = 1024, h = 768;
    const std::vector<Color32> px = Drawing(w, h, pens, levels);
    std::set<uint32_t> distinct;
    for (Color32 c : px) distinct.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    ASSERT_GT(distinct.size(), levels == 16 ? 256u : 20000u);
    PaletteQuantiser q;
    q.Build(px, w, 3);
    EXPECT_EQ(q.size(), PaletteQuantiser::kColours);
    std::vector<uint8_t> idx(px.size());
    for (int row = 0; row < h; ++row) q.MapRow(row, idx.data() + size_t(row) * w);
    double error = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      int best = INT_MAX;
      for (int e = 0; e < q.size(); ++e) best = std::min(best, Distance(q, e, px[i]));
      ASSERT_EQ(Distance(q, idx[i], px[i]), best) << "pixel " << i << " is not at its nearest";
      ASSERT_EQ(q.IndexOf(px[i]), idx[i]);
      error += std::sqrt(double(best));
    }
    EXPECT_EQ(Distance(q, q.IndexOf({255, 255, 255, 255}), {255, 255, 255, 255}), 0);
    for (Color32 pen : pens) EXPECT_EQ(Distance(q, q.IndexOf(pen), pen), 0);
    EXPECT_LT(error / double(px.size()), 4.0);
  }
}

// Stretches in more colours than are counted exactly (a photograph's rows of twins): the rest are
// counted in cells like lone pixels, and every pixel still gets its nearest entry.
TEST(PaletteQuantiser, StretchesOfVeryManyColoursGoToTheirNearestEntry) {
  const int w = 256, h = 192;
  std::vector<Color32> px(size_t(w) * h);
  std::mt19937 rng(9);
  for (size_t i = 0; i < px.size(); i += 2)
    px[i] = px[i + 1] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
  PaletteQuantiser q;
  q.Build(px, w, 3);
  EXPECT_EQ(q.size(), PaletteQuantiser::kColours);
  std::vector<uint8_t> idx(px.size());
  for (int row = 0; row < h; ++row) q.MapRow(row, idx.data() + size_t(row) * w);
  for (size_t i = 0; i < px.size(); ++i) {
    int best = INT_MAX;
    for (int e = 0; e < q.size(); ++e) best = std::min(best, Distance(q, e, px[i]));
    ASSERT_EQ(Distance(q, idx[i], px[i]), best) << "pixel " << i;
  }
}

}  // namespace
}  // namespace gif
