// The free-form selection: its coverage mask on small paths, and through the real frame loop a
// triangle drawn with the finger over a filled half page, cut, moved, kept, cancelled and undone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "app/test_support.h"
#include "selection/lasso_mask.h"

namespace pomelu {
namespace {

using engine::Color32;
using engine::Vec2;
using selection::LassoCoverage;
using testing::Editor;

constexpr Color32 kClear{0, 0, 0, 0};

// ----- the mask -----

TEST(LassoMask, CoversWholePixelsInsideAndSharesEdgePixelsByArea) {
  // A square on pixel edges: every pixel in or out.
  auto square = LassoCoverage({{2, 3}, {6, 3}, {6, 7}, {2, 7}}, 10, 10);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->x, 2);
  EXPECT_EQ(square->y, 3);
  EXPECT_EQ(square->width, 4);
  EXPECT_EQ(square->height, 4);
  for (uint8_t c : square->coverage) EXPECT_EQ(c, 255);
  // Shifted by half a pixel: the edge pixels are half covered, the corners a quarter.
  auto half = LassoCoverage({{2.5f, 3}, {6.5f, 3}, {6.5f, 7}, {2.5f, 7}}, 10, 10);
  ASSERT_TRUE(half);
  ASSERT_EQ(half->width, 5);
  EXPECT_EQ(half->at(0, 0), 128);
  EXPECT_EQ(half->at(2, 2), 255);
  EXPECT_EQ(half->at(4, 1), 128);
  auto corner = LassoCoverage({{2.5f, 3.5f}, {6, 3.5f}, {6, 7}, {2.5f, 7}}, 10, 10);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(corner->at(0, 0), 64, 1);
  // A triangle covers its area, whichever way round it is drawn.
  for (bool reversed : {false, true}) {
    std::vector<Vec2> tri{{1.3f, 2.1f}, {40.7f, 5.2f}, {17.9f, 33.6f}};
    if (reversed) std::swap(tri[0], tri[2]);
    auto m = LassoCoverage(tri, 64, 64);
    ASSERT_TRUE(m);
    double sum = 0;
    for (uint8_t c : m->coverage) sum += c / 255.0;
    const double area = 0.5 * std::fabs((40.7 - 1.3) * (33.6 - 2.1) - (17.9 - 1.3) * (5.2 - 2.1));
    EXPECT_NEAR(sum, area, area * 0.005);
  }
}

TEST(LassoMask, ASelfCrossingPathSelectsBothLoopsAndTheLayerClipsIt) {
  // A figure eight: two triangles meeting at (5, 5), wound opposite ways.
  auto eight = LassoCoverage({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 20, 20);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->at(1, 5), 255);  // the left loop
  EXPECT_EQ(eight->at(8, 5), 255);  // the right loop
  EXPECT_EQ(eight->at(5, 1), 0);    // between them, under the crossing
  // Partly off the layer: only the layer's pixels are in the box.
  auto clipped = LassoCoverage({{-5, -5}, {4, -5}, {4, 4}, {-5, 4}}, 8, 8);
  ASSERT_TRUE(clipped);
  EXPECT_EQ(clipped->x, 0);
  EXPECT_EQ(clipped->width, 4);
  EXPECT_EQ(clipped->height, 4);
}

TEST(LassoMask, PathsWithoutAreaSelectNothing) {
  const std::vector<std::vector<Vec2>> paths = {
      {},
      {{1, 1}, {9, 9}},                  // two points
      {{1, 1}, {5, 5}, {9, 9}},          // on one line
      {{3, 3}, {3, 3}, {3, 3}, {3, 3}},  // one point
      {{20, 20}, {30, 20}, {30, 30}},    // off the layer
      {{1, 1}, {9, 1}, {NAN, 5}},        // not a number
  };
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_FALSE(LassoCoverage(paths[i], 10, 10)) << "path " << i;
}

// ----- through the editor -----

// The upper half of the layer filled (above a line at y = 115), the lower half clear. The
// triangle is cut up there and moved down, so that the handles stay clear of OK and Cancel.
void FillUpperHalf(Editor& ed) {
  testing::AddStroke(ed, {-10, 115}, {130, 115}, {0, 0, 1, 1});
  ed.driver->Frame();
  ed.painter().OnBtnPaintBucketClick();
  ed.driver->Down(0, {60, 200});
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame(2);
  ASSERT_EQ(ed.LayerPixel(0, 60, 40), kClear);
  ASSERT_EQ(ed.LayerPixel(0, 60, 200).a, 255);
  ASSERT_EQ(ed.LayerPixel(0, 2, 130).a, 255);
}

// A finger path through `points`, a few frames a side, released at the last point.
void DrawPath(Editor& ed, const std::vector<Vec2>& points, int steps = 6) {
  ed.driver->Down(0, points[0]);
  ed.driver->Frame();
  for (size_t i = 1; i < points.size(); ++i)
    for (int k = 1; k <= steps; ++k) {
      const float t = float(k) / steps;
      ed.driver->Move(0, points[i - 1] + (points[i] - points[i - 1]) * t);
      ed.driver->Frame();
    }
  ed.driver->Up(0);
  ed.driver->Frame();
}

std::vector<Color32> Layer(Editor& ed) {
  std::vector<Color32> px;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 120; ++x) px.push_back(ed.LayerPixel(0, x, y));
  return px;
}

// The triangle, in screen pixels (the start-up view shows the layer one to one).
const std::vector<Vec2> kTriangle{{20, 130}, {100, 130}, {60, 210}};
constexpr int kLift = -120;  // how far the handle moves the cut triangle: downwards

// How far inside the triangle (positive) or outside it (negative) a pixel's centre lies.
float InsideBy(int x, int y) {
  const Vec2 p{x + 0.5f, y + 0.5f};
  float d = 1e9f;
  for (size_t i = 0; i < 3; ++i) {
    const Vec2 a = kTriangle[i], b = kTriangle[(i + 1) % 3];
    const Vec2 e = b - a;
    // The triangle is counter-clockwise: inside is on the left of each edge.
    d = std::min(d, (e.x * (p.y - a.y) - e.y * (p.x - a.x)) / e.magnitude());
  }
  return d;
}

void SelectTriangle(Editor& ed) {
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectLasso"));
  ASSERT_TRUE(Inside(ed).select.lasso);
  DrawPath(ed, kTriangle);
  ASSERT_TRUE(Inside(ed).select.isSelected);
  ASSERT_NE(ed.engine->scene().Find("Win_CopyOrCut"), nullptr);
}

TEST(Lasso, ACutTriangleMovesExactlyItsPixelsWithOneAntialiasedEdge) {
  Editor ed;
  FillUpperHalf(ed);
  const std::vector<Color32> before = Layer(ed);
  const int steps = ed.page().commandPool->ToUndoCommandCount();
  SelectTriangle(ed);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {0, float(kLift)}, 8));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps + 1);
  ed.driver->Frame();
  const std::vector<Color32> after = Layer(ed);
  int partial = 0;
  double wasSum = 0, keptSum = 0;  // alpha on the edge, before and after (left plus moved)
  for (int y = 130; y < 210; ++y)
    for (int x = 20; x < 100; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const Color32 was = before[size_t(y) * 120 + x];
      const Color32 left = after[size_t(y) * 120 + x];
      const Color32 moved = after[size_t(y + kLift) * 120 + x];
      const float in = InsideBy(x, y);
      if (in > 1) {
        EXPECT_EQ(left, kClear);
        EXPECT_EQ(moved, was);
      } else if (in < -1) {
        EXPECT_EQ(left, was);
        EXPECT_EQ(moved, kClear);
      } else {
        // On the edge: what stayed and what moved share the pixels between them.
        wasSum += was.a;
        keptSum += left.a + moved.a;
        partial += moved.a > 0 && moved.a < 255;
      }
    }
  EXPECT_GT(partial, 40) << "the edge is antialiased";
  EXPECT_NEAR(keptSum, wasSum, wasSum * 0.01) << "the cut's edge is the picture's edge";
  // Undo gives the page back as it was; redo the cut and the move again.
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(Layer(ed), before);
  ed.painter().OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_EQ(Layer(ed), after);
}

TEST(Lasso, APathDrawnWhileZoomedCutsThePixelsUnderIt) {
  Editor ed;
  FillUpperHalf(ed);
  const std::vector<Color32> before = Layer(ed);
  Painter& p = ed.painter();
  Inside(p).view.distance = 40;
  ed.driver->Frame(12);
  // The triangle of the start-up view where the zoomed view shows it.
  engine::Camera* cam = Inside(p).ctx.currentCamera_();
  engine::Camera* fixed = Inside(p).ctx.current_fixed_camera();
  std::vector<Vec2> zoomed;
  for (Vec2 q : {Vec2{40, 140}, Vec2{80, 140}, Vec2{60, 180}}) {
    const engine::Vec3 s = cam->WorldToScreenPoint(fixed->ScreenToWorldPoint({q.x, q.y, 1}));
    zoomed.push_back({s.x, s.y});
  }
  ASSERT_GT(zoomed[1].x - zoomed[0].x, 60);  // zoomed in
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ASSERT_TRUE(ed.driver->Call("SetSelectLasso", {1}));
  DrawPath(ed, zoomed);
  ASSERT_TRUE(Inside(p).select.isSelected);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {0, -150}, 8));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  p.ResetScaleAndMove();
  ed.driver->Frame(12);
  EXPECT_EQ(ed.LayerPixel(0, 60, 150), kClear);                  // inside: cut
  EXPECT_EQ(ed.LayerPixel(0, 42, 175), before[175 * 120 + 42]);  // in the box, outside: kept
  EXPECT_EQ(ed.LayerPixel(0, 78, 175), before[175 * 120 + 78]);
  EXPECT_EQ(ed.LayerPixel(0, 60, 138), before[138 * 120 + 60]);  // below the box: kept
}

TEST(Lasso, CancelAfterACutAndAMoveGivesThePageBack) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "copy");
    Editor ed;
    FillUpperHalf(ed);
    const std::vector<Color32> before = Layer(ed);
    const int steps = ed.page().commandPool->ToUndoCommandCount();
    const int order = ed.page().sortingOrder;
    SelectTriangle(ed);
    ASSERT_TRUE(ed.driver->Tap(cut ? "Btn_CutPic" : "Btn_CopyPic"));
    ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {0, float(kLift)}, 8));
    ed.driver->Frame();
    EXPECT_NE(Layer(ed), before);
    ASSERT_TRUE(ed.driver->Tap("Btn_SelectCancel"));
    ed.driver->Frame();
    EXPECT_EQ(Layer(ed), before);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps);
    EXPECT_EQ(ed.page().sortingOrder, order);
    EXPECT_FALSE(Inside(ed).select.isSelected);
  }
}

TEST(Lasso, APathWithoutAreaSelectsNothingAndLeavesTheToolsFree) {
  const struct {
    const char* what;
    std::vector<Vec2> path;
  } cases[] = {
      {"a tap", {{60, 160}, {62, 161}}},
      {"a short scribble", {{60, 160}, {70, 162}, {64, 170}}},
      {"a straight line", {{20, 130}, {100, 210}}},
      {"back and forth on one line", {{20, 130}, {100, 130}, {40, 130}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Editor ed;
    FillUpperHalf(ed);
    const std::vector<Color32> before = Layer(ed);
    const int steps = ed.page().commandPool->ToUndoCommandCount();
    ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
    ASSERT_TRUE(ed.driver->Call("SetSelectLasso", {1}));
    DrawPath(ed, c.path);
    EXPECT_FALSE(Inside(ed).select.isSelected);
    EXPECT_FALSE(Inside(ed).ctx.doubleFigure);
    EXPECT_EQ(ed.engine->scene().Find("Win_CopyOrCut"), nullptr);
    EXPECT_EQ(ed.engine->scene().Find("SelectLassoPath"), nullptr);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps);
    EXPECT_EQ(Layer(ed), before);
    // The tool is free: the next path selects.
    DrawPath(ed, kTriangle);
    EXPECT_TRUE(Inside(ed).select.isSelected);
  }
}

TEST(Lasso, TheSwitchIsOffAtFirstAndTheScriptTurnsItBothWays) {
  Editor ed;
  FillUpperHalf(ed);
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  EXPECT_FALSE(Inside(ed).select.lasso);
  // A diagonal drag: a rectangle for the rectangle selection, a line (nothing) for the lasso.
  ASSERT_TRUE(ed.driver->Call("SetSelectLasso", {1}));
  ed.driver->Drag(0, {20, 130}, {100, 210}, 6);
  EXPECT_FALSE(Inside(ed).select.isSelected);
  ASSERT_TRUE(ed.driver->Call("SetSelectLasso", {0}));
  ed.driver->Drag(0, {20, 130}, {100, 210}, 6);
  EXPECT_TRUE(Inside(ed).select.isSelected);
}

TEST(Lasso, ThePathShowsDashedWhileItIsDrawnAndTheSwitchSaysWhichSelectionItMakes) {
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    Editor ed(120, 240, "desktop", language);
    ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
    ASSERT_TRUE(ed.driver->Tap("Btn_SelectLasso"));
    EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "selectLasso")));
    ed.driver->Down(0, {20, 30});
    ed.driver->Frame();
    for (Vec2 p : {Vec2{60, 30}, Vec2{100, 30}, Vec2{80, 70}}) {
      ed.driver->Move(0, p);
      ed.driver->Frame();
    }
    ASSERT_NE(ed.engine->scene().Find("SelectLassoPath"), nullptr);
    // Along the bottom side, in the selection's colour, with gaps between the dashes.
    const engine::Color c = ed.painter().selectionView().rectangleColor();
    int on = 0, off = 0;
    const std::vector<Color32> screen = ed.driver->ScreenPixels();
    for (int x = 24; x < 96; ++x) {
      const Color32 px = screen[size_t(30) * 120 + x];
      const bool line = px.g > 200 && px.r < 100 && c.g == 1;
      on += line, off += !line;
    }
    EXPECT_GT(on, 20);
    EXPECT_GT(off, 5);
    ed.driver->Up(0);
    ed.driver->Frame();
    EXPECT_EQ(ed.engine->scene().Find("SelectLassoPath"), nullptr);
    ASSERT_TRUE(ed.driver->Tap("Btn_SelectLasso"));
    EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "selectRectangle")));
  }
}

TEST(Lasso, WhileCopyOrCutIsAskedThePathIsOutlinedNotItsBoundingBox) {
  Editor ed;
  FillUpperHalf(ed);
  SelectTriangle(ed);
  ed.driver->Frame();
  EXPECT_EQ(ed.engine->scene().Find("SelectChosen"), nullptr);
  ASSERT_NE(ed.engine->scene().Find("SelectChosenPath"), nullptr);
  // Dashes in the selection's colour along the triangle's base and its left side; none along
  // the bounding box's top, away from the apex, nor down its left side.
  const std::vector<Color32> screen = ed.driver->ScreenPixels();
  auto line = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      const Color32 px = screen[size_t(y + dy) * 120 + x];
      if (px.g > 200 && px.r < 100 && px.b < 100) return true;
    }
    return false;
  };
  int base = 0, side = 0, boxTop = 0, boxLeft = 0;
  for (int x = 24; x < 96; ++x) base += line(x, 130);
  for (int y = 134; y < 206; ++y) side += line(20 + (y - 130) / 2, y);
  for (int x = 22; x < 44; ++x) boxTop += line(x, 209);
  for (int y = 150; y < 206; ++y) boxLeft += line(21, y);
  EXPECT_GT(base, 20);
  EXPECT_GT(side, 20);
  EXPECT_EQ(boxTop, 0);
  EXPECT_EQ(boxLeft, 0);
  // A rectangle's selection after it is outlined as a rectangle again.
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectCancel"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ASSERT_TRUE(ed.driver->Call("SetSelectLasso", {0}));
  ed.driver->Drag(0, {20, 130}, {100, 210}, 6);
  ed.driver->Frame();
  EXPECT_NE(ed.engine->scene().Find("SelectChosen"), nullptr);
  EXPECT_EQ(ed.engine->scene().Find("SelectChosenPath"), nullptr);
}

TEST(Lasso, TheSwitchIsKeptInThePreferences) {
  testing::TempDir dir;
  const std::string prefs = (dir.path() / "preferences").string();
  // An editor as the program makes one, with its preferences in a file; `lasso` is what it
  // starts with, `then` the script run before it is closed.
  auto run = [&](bool lasso, const std::string& then) {
    engine::EngineConfig cfg;
    cfg.screenWidth = 120;
    cfg.screenHeight = 240;
    cfg.preferencesPath = prefs;
    auto engine = std::make_unique<engine::Engine>(cfg);
    AnswerFirstStart(*engine);
    EditorScene scene = BuildEditorScene(*engine, dir.path().string());
    auto driver = std::make_unique<engine::HeadlessDriver>(*engine);
    driver->Frame();
    EXPECT_EQ(scene.painter->selectionView().lassoOn(), lasso);
    std::ostringstream err;
    EXPECT_EQ(driver->RunScript(then, err), 0) << err.str();
  };
  run(false, "tap Btn_Select\ntap Btn_SelectLasso\nframe\n");
  run(true, "call SetSelectLasso 0\nframe\n");
  run(false, "");
}

}  // namespace
}  // namespace pomelu
