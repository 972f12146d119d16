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

  for (int x = 20; x <= 96; x += 8) {  // from the press point on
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

TEST(Strokes, AFastStrokeCoversItsWholePathFromThePressPoint) {
  // Four moves over 100 pixels: every frame's point is far from the last, so nothing but the
  // press point and each frame's point can fill the start.
  Editor ed;
  ed.driver->Drag(0, {10, 120}, {110, 120}, 4);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  EXPECT_EQ(ed.page().elements[0]->GetComponent<engine::PolylineRenderer>()->positionCount(), 5);
  for (int x = 10; x <= 110; x += 5) EXPECT_EQ(ed.LayerPixel(0, x, 120), kPen) << "x=" << x;
}

TEST(Strokes, ATapLeavesADotOfThePensWidth) {
  Editor ed;
  ed.painter().OnPenSizeChanged(1);  // 0.1 world units: about 21 pixels across
  ed.driver->Down(0, {60, 120});
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::stop);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  for (engine::Vec2 q : {engine::Vec2{60, 120}, {52, 120}, {68, 120}, {60, 112}, {60, 128}})
    EXPECT_EQ(ed.LayerPixel(0, int(q.x), int(q.y)), kPen) << q.x << "," << q.y;
  for (engine::Vec2 q : {engine::Vec2{46, 120}, {74, 120}, {60, 106}, {60, 134}, {68, 128}})
    EXPECT_EQ(ed.LayerPixel(0, int(q.x), int(q.y)).a, 0) << q.x << "," << q.y;
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.CountInked(0), 0);
}

// One stroke per touch: a finger that lands right after a lift begins a stroke of its own, with
// no segment from the last one, and each is its own undo step.
TEST(Strokes, ALiftAndAPressInQuickSuccessionAreTwoStrokes) {
  struct Case {
    const char* name;
    bool sameFrame;  // the new finger lands in the frame of the lift, else in the next one
  };
  for (const Case c : {Case{"consecutive frames", false}, Case{"the same frame", true}}) {
    SCOPED_TRACE(c.name);
    Editor ed;
    auto& d = *ed.driver;
    d.Down(0, {20, 60});
    d.Frame();
    d.Move(0, {50, 60});
    d.Frame();
    d.Up(0);
    if (!c.sameFrame) d.Frame();
    d.Down(1, {70, 180});
    d.Frame();
    d.Move(1, {100, 180});
    d.Frame();
    d.Up(1);
    d.Frame(2);
    ASSERT_EQ(ed.page().elements.size(), 2u);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 2);
    EXPECT_EQ(ed.LayerPixel(0, 20, 60), kPen);
    EXPECT_EQ(ed.LayerPixel(0, 70, 180), kPen);  // the second stroke's press point
    EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 0);   // nothing joins them
    ed.painter().OnBtnUndoClick();
    d.Frame();
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
    EXPECT_EQ(ed.LayerPixel(0, 20, 60), kPen);
    EXPECT_EQ(ed.LayerPixel(0, 80, 180).a, 0);
  }
}

TEST(Strokes, MovingSecondFingerDiscardsTheStrokeAndEntersCanvasOp) {
  Editor ed;
  auto& d = *ed.driver;
  d.Down(0, {30, 100});
  d.Frame();  // the press begins the stroke at its point
  ASSERT_EQ(ed.state(), State::draw);
  d.Move(0, {40, 100});
  d.Frame();
  d.Move(0, {50, 100});
  d.Frame();
  d.Down(1, {80, 150});
  d.Move(0, {60, 100});
  d.Frame();  // a second finger that stands still keeps the stroke growing
  EXPECT_EQ(ed.state(), State::draw);
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 4);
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
  d.Frame();  // the press point
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 1);
  d.Move(0, {51, 100});
  d.Frame();
  d.Frame();  // a finger at rest adds nothing
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 2);
  d.Move(0, {51.5f, 100});
  d.Frame();
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 2);
  d.Move(0, {52.5f, 100});
  d.Frame();
  EXPECT_EQ(Inside(ed).stroke.LengthOfLineRenderer, 3);
  EXPECT_EQ(Inside(ed).stroke.lineRenderer->positionCount(), 3);
}

TEST(Strokes, DroppedStrokeGivesItsDrawingOrderBack) {
  // A finger that went down on the bottom bar and lifts right after coming onto the canvas
  // leaves a single point there, which is not a tap: the stroke is dropped.
  Editor ed;
  auto& d = *ed.driver;
  d.Down(0, {113, 8});
  d.Frame();
  d.Move(0, {60, 100});
  d.Frame();  // begins: the stroke takes -32767
  EXPECT_EQ(ed.page().sortingOrder, -32766);
  d.Up(0);
  d.Frame(2);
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
