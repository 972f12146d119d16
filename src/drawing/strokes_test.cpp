// Freehand strokes through the real frame loop on a small headless screen.
#include <gtest/gtest.h>

#include "app/test_support.h"

namespace pomelu {
namespace {

using engine::Color32;
using testing::Editor;

constexpr Color32 kPen{26, 26, 31, 255};  // the start-up pen colour of the scene

TEST(Strokes, OneFingerDragInksItsPathOnTheCurrentLayerAndOnScreen) {
  Editor ed;
  ed.driver->Drag(0, {20, 60}, {100, 60}, 20);
  EXPECT_EQ(ed.state(), State::stop);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  EXPECT_EQ(ed.page().layers[0].elements.size(), 1u);
  EXPECT_TRUE(ed.page().isUpdate);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);

  for (int x = 32; x <= 96; x += 8) {  // the first sample is the second move's point
    EXPECT_EQ(ed.LayerPixel(0, x, 60), kPen) << "x=" << x;
    EXPECT_EQ(ed.LayerPixel(0, x, 59), kPen) << "x=" << x;
  }
  // Nothing far from the path, nothing on the other layer.
  auto px = Inside(ed).ctx.cameraList[0]->targetTexture()->ReadPixels();
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 120; ++x)
      if (px[y * 120 + x].a > 0) {
        EXPECT_LE(std::abs(y - 60), 4) << x << "," << y;
        EXPECT_TRUE(x >= 14 && x <= 106) << x << "," << y;
      }
  EXPECT_EQ(ed.CountInked(1), 0);

  // The screen shows the stroke over white paper.
  auto screen = ed.driver->ScreenPixels();
  EXPECT_EQ(screen[60 * 120 + 60], kPen);
  EXPECT_EQ(screen[120 * 120 + 60], (Color32{255, 255, 255, 255}));
}

TEST(Strokes, TapLeavesThePageUnchanged) {
  Editor ed;
  ed.driver->Down(0, {60, 120});
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(ed.page().sortingOrder, -32767);
  EXPECT_EQ(ed.CountInked(0), 0);
}

TEST(Strokes, MovingSecondFingerDiscardsTheStrokeAndEntersCanvasOp) {
  Editor ed;
  auto& d = *ed.driver;
  d.Down(0, {30, 100});
  d.Frame();
  d.Move(0, {40, 100});
  d.Frame();  // the finger moved: the stroke begins
  ASSERT_EQ(ed.state(), State::draw);
  d.Move(0, {50, 100});
  d.Frame();
  d.Down(1, {80, 150});
  d.Move(0, {60, 100});
  d.Frame();  // a second finger that stands still keeps the stroke growing
  EXPECT_EQ(ed.state(), State::draw);
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 2);
  d.Move(1, {90, 160});
  d.Frame();
  EXPECT_EQ(ed.state(), State::canvasOp);
  EXPECT_EQ(Inside(ed).ctx.gameState.last_state, State::stop);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_TRUE(ed.page().layers[0].elements.empty());
  EXPECT_EQ(ed.page().sortingOrder, -32766);  // a discarded stroke keeps its number
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(ed.CountInked(0), 0);
  d.Up(0);
  d.Up(1);
  d.Frame(2);
  EXPECT_EQ(ed.state(), State::stop);
}

TEST(Strokes, SamplesCloserThanTheSamplingDistanceMerge) {
  // At 240 pixels of height one pixel is 1/207.8 ≈ 0.0048 world units; half a pixel is under the
  // 0.0025 sampling distance.
  Editor ed;
  auto& d = *ed.driver;
  d.Down(0, {50, 100});
  d.Frame();
  d.Move(0, {51, 100});
  d.Frame();  // begins the stroke
  d.Frame();  // first sample
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 1);
  d.Move(0, {51.5f, 100});
  d.Frame();
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 1);
  d.Move(0, {52.5f, 100});
  d.Frame();
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 2);
  EXPECT_EQ(Inside(ed).stroke.lineRenderer->positionCount(), 2);
}

TEST(Strokes, DroppedStrokeGivesItsDrawingOrderBack) {
  Editor ed;
  auto& d = *ed.driver;
  d.Down(0, {50, 100});
  d.Frame();
  d.Move(0, {52, 100});
  d.Frame();  // begins: the stroke takes -32767
  EXPECT_EQ(ed.page().sortingOrder, -32766);
  d.Up(0);
  d.Frame(2);  // one sample at most, then the finger is gone
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_TRUE(ed.page().layers[0].elements.empty());
  EXPECT_EQ(ed.page().sortingOrder, -32767);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);

  // The next stroke takes the same number, and later strokes draw above earlier ones.
  d.Drag(0, {20, 120}, {100, 120}, 10);
  d.Drag(0, {60, 80}, {60, 160}, 10);
  ASSERT_EQ(ed.page().elements.size(), 2u);
  auto order = [&](int i) {
    return ed.page().elements[i]->GetComponent<engine::PolylineRenderer>()->sortingOrder();
  };
  EXPECT_EQ(order(0), -32767);
  EXPECT_EQ(order(1), -32766);
}

TEST(Strokes, LaterStrokeCoversEarlierOneWhereTheyCross) {
  Editor ed;
  Inside(ed).pen.line_color = {1, 0, 0, 1};
  ed.driver->Drag(0, {20, 120}, {100, 120}, 10);
  Inside(ed).pen.line_color = {0, 0, 1, 1};
  ed.driver->Drag(0, {60, 80}, {60, 160}, 10);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(ed.LayerPixel(0, 45, 120), (Color32{255, 0, 0, 255}));
}

TEST(Strokes, StrokeGoesToTheCurrentLayerOnly) {
  Editor ed;
  Inside(ed).ctx.currentPage->currLayerId = 1;
  ed.driver->Drag(0, {20, 60}, {100, 60}, 10);
  EXPECT_EQ(ed.CountInked(0), 0);
  EXPECT_GT(ed.CountInked(1), 0);
  EXPECT_EQ(ed.page().layers[1].elements.size(), 1u);
  EXPECT_TRUE(ed.page().layers[1].is_update);
}

}  // namespace
}  // namespace pomelu
