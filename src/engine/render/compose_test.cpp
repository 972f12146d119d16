// Layer compositing on 2 x 2 targets: which layer replaces, which goes over, and what an empty
// stack leaves. Pictures are written as the eye reads them, top row first, straight RGBA.
#include "engine/render/compose.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/pixels.h"

namespace engine {
namespace {

using Grid = std::vector<std::vector<Color32>>;

constexpr Color32 _{0, 0, 0, 0};
constexpr Color32 R{255, 0, 0, 255};
constexpr Color32 G{0, 255, 0, 255};
constexpr Color32 W{255, 255, 255, 255};
constexpr Color32 b{0, 0, 255, 128};  // half-transparent blue

std::unique_ptr<RenderTarget> TargetOf(const Grid& g) {
  auto t = std::make_unique<RenderTarget>(int(g[0].size()), int(g.size()));
  cairo_surface_t* s = t->surface();
  cairo_surface_flush(s);
  for (size_t row = 0; row < g.size(); ++row) {
    auto* p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                          row * size_t(cairo_image_surface_get_stride(s)));
    for (size_t x = 0; x < g[row].size(); ++x) p[x] = PremultiplyToArgb(g[row][x]);
  }
  cairo_surface_mark_dirty(s);
  return t;
}

Grid GridOf(const RenderTarget& t) {
  Grid g(size_t(t.height()), std::vector<Color32>(size_t(t.width())));
  for (int row = 0; row < t.height(); ++row)
    for (int x = 0; x < t.width(); ++x)
      g[size_t(row)][size_t(x)] = t.GetPixel(x, t.height() - 1 - row);
  return g;
}

std::string Show(const Grid& g) {
  std::ostringstream s;
  for (const auto& row : g) {
    for (Color32 c : row)
      s << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ") ";
    s << '\n';
  }
  return s.str();
}

TEST(ComposeLayers, FirstLayerReplacesTheRestGoOver) {
  const Grid redGreen = {{R, R},  //
                         {G, _}};
  const Grid halfBlue = {{b, _},  //
                         {b, b}};
  const Grid clear = {{_, _},  //
                      {_, _}};
  const Grid holes = {{R, _},  //
                      {_, b}};
  struct Case {
    const char* what;
    std::vector<const Grid*> layers;  // bottom first; null: an entry without a target
    Grid expected;
  } cases[] = {
      // b over R: red 255 * (255 - 128) / 255 = 127, blue 128, alpha 128 + 127 = 255.
      {"opaque red and green under half-transparent blue",
       {&redGreen, &halfBlue},
       {{{127, 0, 128, 255}, R},  //
        {{0, 127, 128, 255}, b}}},
      {"a transparent first layer replaces the old picture", {&clear}, clear},
      {"a transparent top layer leaves the one below", {&redGreen, &clear}, redGreen},
      {"a layer with holes over a transparent one", {&clear, &holes}, holes},
      {"an entry without a target does not count as the first layer", {nullptr, &holes}, holes},
      {"no layer clears", {}, clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target held an older, opaque white picture.
    auto dst = TargetOf({{W, W}, {W, W}});
    dst->damage().Clear();
    const uint64_t versionBefore = dst->version();
    std::vector<std::unique_ptr<RenderTarget>> owned;
    std::vector<const RenderTarget*> layers;
    for (const Grid* g : c.layers) {
      if (g) owned.push_back(TargetOf(*g));
      layers.push_back(g ? owned.back().get() : nullptr);
    }
    ComposeLayers(*dst, layers);
    const Grid got = GridOf(*dst);
    EXPECT_TRUE(got == c.expected) << "expected\n" << Show(c.expected) << "got\n" << Show(got);
    // Whoever shows the target learns that all of it changed.
    EXPECT_GT(dst->version(), versionBefore);
    ASSERT_EQ(dst->damage().rects().size(), 1u);
    EXPECT_EQ(dst->damage().rects()[0], (IRect{0, 0, 2, 2}));
  }
}

// Every pair of alphas and a spread of colour values, including the ones where the rounding of
// "over" matters: composing a row by hand gives the bytes cairo's compositor gives (in groups of
// pixels and in the few at the row's end that make no group).
TEST(Compose, ARowComposedByHandIsTheRowComposeLayersMakes) {
  const int w = 256 * 9 + 3;
  std::vector<Color32> under(w), over(w);
  for (int i = 0; i < w; ++i) {
    const int a = i % 256, b = (i / 256) * 31 % 256;
    under[i] = {uint8_t(i * 7), uint8_t(i * 13), uint8_t(255 - i % 256), uint8_t(b)};
    over[i] = {uint8_t(i * 5), uint8_t(200 - i % 200), uint8_t(i * 11), uint8_t(a)};
  }
  auto lower = TargetOf({under}), upper = TargetOf({over});
  RenderTarget dst(w, 1);
  const RenderTarget* layers[] = {lower.get(), upper.get()};
  ComposeLayers(dst, layers);
  auto row = [](const RenderTarget& t) {
    return reinterpret_cast<const uint32_t*>(t.FlushedArgb());
  };
  std::vector<uint32_t> byHand(w);
  ComposeOverRow(row(*lower), row(*upper), w, byHand.data());
  for (int i = 0; i < w; ++i) ASSERT_EQ(byHand[i], row(dst)[i]) << i;
}

// A picture painted at an opacity over an opaque screen row, by hand and by cairo, for opacities
// that round differently and every alpha of the picture.
TEST(Compose, AFaintRowComposedByHandIsTheRowCairoPaintsAtThatOpacity) {
  const int w = 256 * 9 + 3;
  cairo_surface_t* over = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, 1);
  cairo_surface_t* under = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, 1);
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, 1);
  auto* o = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(over));
  auto* u = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(under));
  for (int i = 0; i < w; ++i) {
    const uint32_t a = uint32_t(i % 256), c = uint32_t(i / 256) * 29 % 256;
    // Premultiplied: no colour byte above the alpha; a few clear groups of four among them.
    const uint32_t r = c * a / 255, g = (255 - c) * a / 255, b = (i * 7 % 256) * a / 255;
    o[i] = (i / 4) % 9 == 4 ? 0 : a << 24 | r << 16 | g << 8 | b;
    u[i] = 0xff000000u | uint32_t(i * 13 % 256) << 16 | uint32_t(255 - i % 256) << 8 | uint32_t(c);
  }
  cairo_surface_mark_dirty(over);
  cairo_surface_mark_dirty(under);
  std::vector<uint32_t> byHand(w);
  for (double opacity : {0.3, 0.5, 0.07, 0.999, 1.0}) {
    cairo_t* cr = cairo_create(screen);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, under, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, over, 0, 0);
    cairo_paint_with_alpha(cr, opacity);
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    const auto* got = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(screen));
    ComposeFaintOverRow(u, o, FaintnessOf(opacity), w, byHand.data());
    for (int i = 0; i < w; ++i)
      ASSERT_EQ(byHand[i] & 0xffffff, got[i] & 0xffffff) << "opacity " << opacity << ", " << i;
  }
  for (cairo_surface_t* s : {over, under, screen}) cairo_surface_destroy(s);
}

}  // namespace
}  // namespace engine
