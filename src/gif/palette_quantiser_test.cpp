// The per-frame palette: few colours are kept exactly, every colour is mapped to its nearest
// entry, and the colours a drawing is made of (paper, pens) come out exact even among very many
// antialiased ones.
#include "gif/palette_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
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
  std::vector<Color32> px;
  for (int i = 0; i < 256; ++i) px.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255});
  for (int i = 0; i < 256; ++i) px.push_back(px[size_t(i * 13 % 256)]);
  PaletteQuantiser q;
  q.Build(px, 32, 3);
  std::vector<uint8_t> idx(px.size());
  for (int row = 0; row < int(px.size()) / 32; ++row) q.MapRow(row, idx.data() + row * 32);
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(Distance(q, idx[i], px[i]), 0) << i;
}

TEST(PaletteQuantiser, ManyColoursGoToTheirNearestEntryAndThePensStayExact) {
  const std::vector<Color32> pens = {{26, 26, 31, 255},  {214, 56, 64, 255},  {43, 110, 214, 255},
                                     {51, 156, 92, 255}, {242, 135, 48, 255}, {138, 84, 196, 255}};
  // Some thousands of colours, and more than the palette learns from (the most used, then).
  for (int levels : {16, 256}) {
    SCOPED_TRACE(levels);
    const int w = 1024, h = 768;
    const std::vector<Color32> px = Drawing(w, h, pens, levels);
    PaletteQuantiser q;
    q.Build(px, w, 3);
    ASSERT_GT(q.distinctColours(), levels == 16 ? 256u : 20000u);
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

}  // namespace
}  // namespace gif
