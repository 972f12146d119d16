// Polylines with a width at every point (strokes that follow the pen's pressure), drawn through
// the real frame loop: the edge follows the widths without steps, the outline is filled once
// where its parts overlap, erasing takes the same outline away, and widths that are all the same
// draw exactly the line without them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

constexpr int kSize = 64;
constexpr float kPixelsPerUnit = kSize / 2.0f;  // a 90° view at depth 1 spans 2 units

// A camera at the origin with a 90° view, looking at lines one unit in front of it.
struct World {
  World() : engine(Config()) {
    SceneObject* o = engine.scene().CreateObject("camera");
    camera = o->AddComponent<Camera>();
    camera->set_fieldOfView(90);
    camera->set_targetTexture(target);
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.screenWidth = c.screenHeight = kSize;
    return c;
  }
  // A line through `points` (in pixels of the target, depth 1) of one colour and width `width`.
  PolylineRenderer* AddLine(const std::vector<Vec2>& points, Color color, float width,
                            int order = 0) {
    SceneObject* o = engine.scene().CreateObject("line");
    auto* lr = o->AddComponent<PolylineRenderer>();
    lr->set_startColor(color);
    lr->set_endColor(color);
    lr->set_startWidth(width);
    lr->set_endWidth(width);
    lr->set_sortingOrder(order);
    std::vector<Vec3> world;
    for (Vec2 p : points)
      world.push_back(
          {(p.x - kSize / 2.0f) / kPixelsPerUnit, (p.y - kSize / 2.0f) / kPixelsPerUnit, 1});
    lr->SetPositions(world);
    return lr;
  }
  void Frame() { engine.Step(0.01); }
  std::vector<Color32> Pixels() const { return target->ReadPixels(); }
  // Rows of column x whose alpha is at least half.
  int InkHeight(int x) const {
    int n = 0;
    for (int y = 0; y < kSize; ++y) n += target->GetPixel(x, y).a >= 128;
    return n;
  }

  Engine engine;
  std::shared_ptr<RenderTarget> target = std::make_shared<RenderTarget>(kSize, kSize);
  Camera* camera = nullptr;
};

TEST(PolylineWidths, TheEdgeFollowsTheWidthsFromPointToPointWithoutSteps) {
  World w;
  // From 4 to 20 pixels across over nine points, 4 to 6 pixels apart.
  const std::vector<Vec2> points = {{6, 32},  {10, 32}, {15, 32}, {20, 32}, {26, 32},
                                    {32, 32}, {38, 32}, {44, 32}, {50, 32}};
  PolylineRenderer* lr = w.AddLine(points, {0, 0, 0, 1}, 20 / kPixelsPerUnit);
  for (int i = 0; i < int(points.size()); ++i)
    lr->SetWidth(i, (4 + 2.0f * float(i)) / kPixelsPerUnit);
  w.Frame();
  EXPECT_NEAR(w.InkHeight(6), 4, 1);
  EXPECT_NEAR(w.InkHeight(26), 12, 1);
  EXPECT_NEAR(w.InkHeight(50), 20, 1);
  // Between the points the width grows by under half a pixel a column: never a step.
  for (int x = 7; x <= 50; ++x) {
    EXPECT_GE(w.InkHeight(x), w.InkHeight(x - 1)) << "x=" << x;
    EXPECT_LE(w.InkHeight(x), w.InkHeight(x - 1) + 2) << "x=" << x;
  }
  // The ends are round: the thick end reaches half its width (10 pixels) past its last point.
  EXPECT_GE(w.target->GetPixel(58, 32).a, 128);
  EXPECT_EQ(w.target->GetPixel(62, 32).a, 0);
}

TEST(PolylineWidths, AnOverlappingOutlineIsFilledOnceAndAnErasingOneClearsIt) {
  // A zigzag whose segments and joints overlap, in a translucent colour: any place filled twice
  // would show darker, any place the outline misses would show a hole.
  const std::vector<Vec2> zigzag = {{8, 12}, {20, 50}, {26, 14}, {34, 52}, {40, 16}, {56, 48}};
  auto widen = [&](PolylineRenderer* lr) {
    for (int i = 0; i < int(zigzag.size()); ++i)
      lr->SetWidth(i, float(6 + 3 * (i % 3)) / kPixelsPerUnit);
  };
  World w;
  widen(w.AddLine(zigzag, {0, 0, 1, 0.5f}, 12 / kPixelsPerUnit));
  w.Frame();
  int maxAlpha = 0;
  for (Color32 c : w.Pixels()) maxAlpha = std::max(maxAlpha, int(c.a));
  EXPECT_LE(maxAlpha, 128);
  for (Vec2 p : zigzag) EXPECT_NEAR(w.target->GetPixel(int(p.x), int(p.y)).a, 128, 1) << p.x;

  // The same outline erasing over an opaque band that covers the target takes it away wherever
  // it lies.
  World e;
  e.AddLine({{0, 32}, {64, 32}}, {1, 0, 0, 1}, 2.0f, 0);
  PolylineRenderer* eraser = e.AddLine(zigzag, {1, 1, 1, 1}, 12 / kPixelsPerUnit, 1);
  eraser->erases = true;
  widen(eraser);
  e.Frame();
  for (Vec2 p : zigzag) EXPECT_EQ(e.target->GetPixel(int(p.x), int(p.y)).a, 0) << p.x;
  EXPECT_EQ(e.target->GetPixel(2, 60).a, 255);  // away from it the square stays
}

TEST(PolylineWidths, AWavyLineSwellingAndThinningHasNoHoleAndNoBulge) {
  // Gentle turns and widths that rise and fall from point to point: where two segments meet, the
  // outline must hold exactly the discs swept along the line (the union of the discs whose
  // radius runs linearly from each point's to the next one's).
  std::vector<Vec2> points;
  std::vector<float> widths;  // pixels
  for (int k = 0; k <= 24; ++k) {
    points.push_back({6 + 2.2f * k, 32 + 12 * std::sin(k * 0.35f)});
    widths.push_back(7 + 3 * std::sin(k * 1.3f) + 2 * std::cos(k * 0.4f));  // 2 to 12
  }
  World w;
  PolylineRenderer* lr = w.AddLine(points, {0, 0, 0, 1}, 14 / kPixelsPerUnit);
  for (int i = 0; i < int(points.size()); ++i) lr->SetWidth(i, widths[size_t(i)] / kPixelsPerUnit);
  w.Frame();
  // How far pixel centre (x, y) lies inside (negative) or outside the swept discs, in pixels.
  auto depth = [&](float x, float y) {
    double best = 1e9;
    for (size_t i = 0; i + 1 < points.size(); ++i)
      for (int k = 0; k <= 200; ++k) {
        const double t = k / 200.0;
        const double cx = points[i].x + (points[i + 1].x - points[i].x) * t;
        const double cy = points[i].y + (points[i + 1].y - points[i].y) * t;
        const double r = (widths[i] + (widths[i + 1] - widths[i]) * t) / 2;
        best = std::min(best, std::hypot(x - cx, y - cy) - r);
      }
    return best;
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double d = depth(x + 0.5f, y + 0.5f);
      const int a = w.target->GetPixel(x, y).a;
      if (d < -0.75) {
        EXPECT_EQ(a, 255) << "a hole at " << x << "," << y;
      } else if (d > 0.75) {
        EXPECT_EQ(a, 0) << "a bulge at " << x << "," << y;
      }
    }
}

TEST(PolylineWidths, ALineGrownFrameByFrameIsTheLineDrawnAtOnce) {
  // As a stroke grows: its first points all at one width (a steady press), then at changing
  // widths; each frame draws only around the newest point.
  auto pointAt = [](int k) { return Vec2{32 + 10 * std::sin(k * 0.3f), 6 + 2.0f * k}; };
  auto widthAt = [](int k) { return (k < 8 ? 6.0f : 6 + 4 * std::sin(k * 0.5f)) / kPixelsPerUnit; };
  World grown, atOnce;
  // As the layers' cameras draw: changes in whole rows over the kept picture of the rest.
  grown.camera->cacheFinishedElements = atOnce.camera->cacheFinishedElements = true;
  PolylineRenderer* lr = grown.AddLine({pointAt(0)}, {0.1f, 0.1f, 0.1f, 1}, 10 / kPixelsPerUnit);
  lr->SetWidth(0, widthAt(0));
  for (int k = 1; k <= 26; ++k) {
    lr->set_positionCount(k + 1);
    const Vec2 p = pointAt(k);
    lr->SetPosition(
        k, {(p.x - kSize / 2.0f) / kPixelsPerUnit, (p.y - kSize / 2.0f) / kPixelsPerUnit, 1});
    lr->SetWidth(k, widthAt(k));
    grown.Frame();
  }
  std::vector<Vec2> points;
  for (int k = 0; k <= 26; ++k) points.push_back(pointAt(k));
  PolylineRenderer* whole = atOnce.AddLine(points, {0.1f, 0.1f, 0.1f, 1}, 10 / kPixelsPerUnit);
  for (int k = 0; k <= 26; ++k) whole->SetWidth(k, widthAt(k));
  atOnce.Frame();
  EXPECT_TRUE(grown.Pixels() == atOnce.Pixels());
}

TEST(PolylineWidths, EqualWidthsAtEveryPointDrawExactlyTheLineWithoutThem) {
  const std::vector<Vec2> points = {{8, 10}, {30, 40}, {50, 20}, {56, 56}};
  World plain, widths;
  plain.AddLine(points, {0.2f, 0.4f, 0.6f, 1}, 5 / kPixelsPerUnit);
  PolylineRenderer* lr = widths.AddLine(points, {0.2f, 0.4f, 0.6f, 1}, 9 / kPixelsPerUnit);
  for (int i = 0; i < int(points.size()); ++i) lr->SetWidth(i, 5 / kPixelsPerUnit);
  plain.Frame();
  widths.Frame();
  EXPECT_TRUE(plain.Pixels() == widths.Pixels());
}

}  // namespace
}  // namespace engine
