// A sprite drawn as the first thing over a clear rectangle (DrawOntoClear) puts down exactly the
// bytes of drawing it as usual, whether it takes the cheaper way (a page's picture zoomed in over
// the whole clip) or falls back to the usual one (an edge inside the clip, a turn, a tint, a fade,
// an eraser). Main thread only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

constexpr int kW = 40, kH = 30;  // the target's pixels

struct Case {
  std::string name;
  Affine2 toDevice;  // the sprite's local units to device pixels
  IRect clip;
  FilterMode filter = FilterMode::Point;
  Color color{1, 1, 1, 1};
  bool erases = false;
};

// The target's bytes after drawing the sprite into its zeros, clipped to `clip`.
std::vector<uint8_t> DrawnBytes(SpriteRenderer& r, const Case& c, bool ontoClear) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, c.clip.x, c.clip.y, c.clip.w, c.clip.h);
  cairo_clip(cr);
  if (ontoClear)
    r.DrawOntoClear(cr, c.toDevice);
  else
    r.Draw(cr, c.toDevice);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t* d = cairo_image_surface_get_data(s);
  std::vector<uint8_t> bytes(d, d + size_t(cairo_image_surface_get_stride(s)) * kH);
  cairo_surface_destroy(s);
  return bytes;
}

TEST(SpriteOntoClear, PutsDownTheBytesOfTheUsualDrawWhicheverWayItTakes) {
  EngineConfig config;
  config.screenWidth = kW;
  config.screenHeight = kH;
  Engine engine(config);
  // A picture of 16 × 12 pixels with opaque, half-clear and clear ones, so that a pixel taken
  // from the wrong place or blended differently shows.
  auto tex = std::make_shared<Texture>(16, 12);
  std::vector<Color32> px(16 * 12);
  for (int i = 0; i < int(px.size()); ++i)
    px[i] = {uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i),
             uint8_t(i % 3 == 0   ? 255
                     : i % 3 == 1 ? 128
                                  : 0)};
  tex->SetPixels(px);
  tex->Apply();
  SceneObject* o = engine.scene().CreateObject("page");
  auto* r = o->AddComponent<SpriteRenderer>();
  r->set_sprite(Sprite::Create(tex, {0, 0, 16, 12}, {0, 0}, 1));

  // Local units (y up, the picture's bottom left at the origin) to device pixels (rows down):
  // scaled by `s` and moved so that the picture's top left lands at (x, y).
  auto upright = [](double s, double x, double y) { return Affine2{s, 0, 0, -s, x, y + 12 * s}; };
  const IRect all{0, 0, kW, kH};
  const std::vector<Case> cases = {
      {"zoomed in over the whole target", upright(3.37, -4.6, -3.21), all},
      {"zoomed in, smooth filter", upright(2.71, -1.3, -0.7), all, FilterMode::Bilinear},
      {"edges on the clip's own", upright(2.5, 0, 0), {0, 0, 40, 30}},
      {"a band of the view", upright(1.83, -2.2, -1.1), {0, 7, kW, 5}},
      {"an edge inside the clip", upright(1.5, 3.4, 2.6), all},
      {"shown at its size, moved", upright(1, 0.5, 0.25), {2, 2, 10, 8}},
      {"turned", Affine2{2.1, 1.2, 1.2, -2.1, 4, 20}, all},
      {"tinted", upright(3.37, -4.6, -3.21), all, FilterMode::Point, {1, 0.5, 0.25, 1}},
      {"faded", upright(3.37, -4.6, -3.21), all, FilterMode::Point, {1, 1, 1, 0.5}},
      {"erasing", upright(3.37, -4.6, -3.21), all, FilterMode::Point, {1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    tex->filterMode = c.filter;
    r->set_color(c.color);
    r->erases = c.erases;
    EXPECT_TRUE(DrawnBytes(*r, c, true) == DrawnBytes(*r, c, false)) << c.name;
  }
}

}  // namespace
}  // namespace engine
