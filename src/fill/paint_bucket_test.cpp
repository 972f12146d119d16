// The paint bucket through the real frame loop on a small headless screen: what a tap fills, on
// which layer, with what look at the outline, and its history step.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "app/test_support.h"
#include "engine/engine.h"
#include "engine/render/render_system.h"

namespace pomelu {
namespace {

using engine::Color32;
using testing::Editor;

constexpr Color32 kYellow{255, 235, 4, 255};  // the bucket's colour on creation
constexpr Color32 kClear{0, 0, 0, 0};

// A tap of one finger: down in one frame, up in the next.
void Tap(Editor& ed, engine::Vec2 p) {
  ed.driver->Down(0, p);
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame();
}

// Waits for the workers of a running fill, then runs the frame that makes its element.
void WaitForFill(Editor& ed) {
  Inside(ed).bucket.kernel.Join();
  Inside(ed).bucket.gapKernel.Join();
  ed.driver->Frame();
  ASSERT_FALSE(Inside(ed).bucket.Busy());
}

void DrawEllipse(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  ed.painter().OnBtnDrawCircleClick();
  ed.driver->Drag(0, a, b, 6);
}

// A straight line across the whole screen height at x, then the pen again.
void VerticalWall(Editor& ed, float x) {
  ed.painter().OnBtnDrawStraightLineClick();
  ed.driver->Drag(0, {x, -20}, {x, 260}, 4);
  ed.painter().OnBtnEraseClick();
}

TEST(PaintBucket, FillsTheInsideOfAClosedOutlineOnlyAndMeetsItWithoutASeam) {
  Editor ed;
  Painter& p = ed.painter();
  DrawEllipse(ed, {20, 70}, {100, 170});
  ASSERT_EQ(ed.page().elements.size(), 1u);
  p.OnBtnPaintBucketClick();
  EXPECT_EQ(ed.state(), State::paintBucket);
  Tap(ed, {60, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.state(), State::paintBucket);  // the bucket stays the tool
  ASSERT_EQ(ed.page().elements.size(), 2u);
  EXPECT_EQ(ed.page().elements.back()->name(), "paintBucketPaint");
  EXPECT_EQ(ed.page().layers[0].elements.size(), 2u);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 2);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), kYellow);
  EXPECT_EQ(ed.LayerPixel(0, 30, 120), kYellow);
  // Outside the outline nothing changed, up to the screen's edges.
  for (engine::Vec2 q : {engine::Vec2{5, 5}, {60, 200}, {110, 120}, {0, 239}, {119, 0}})
    EXPECT_EQ(ed.LayerPixel(0, int(q.x), int(q.y)), kClear) << q.x << "," << q.y;

  // No pale ring inside the outline: walking out from the centre on the screen, every pixel is
  // the fill, the ink or a mix of the two until the ink's core, never the white paper showing
  // through (the paper lifts the blue far above the fill's 4 and the ink's 31).
  auto screen = ed.driver->ScreenPixels();
  for (int dir : {-1, +1}) {
    bool reachedInk = false;
    for (int x = 60; x >= 0 && x < 120 && !reachedInk; x += dir) {
      const Color32 c = screen[120 * 120 + x];
      EXPECT_LE(c.b, 32) << "x=" << x;
      reachedInk = c.r < 40;
    }
    EXPECT_TRUE(reachedInk);
  }
  for (int dir : {-1, +1}) {
    bool reachedInk = false;
    for (int y = 120; y >= 0 && y < 240 && !reachedInk; y += dir) {
      const Color32 c = screen[y * 120 + 60];
      EXPECT_LE(c.b, 32) << "y=" << y;
      reachedInk = c.r < 40;
    }
    EXPECT_TRUE(reachedInk);
  }

  // Undo takes the fill off like a stroke; redo puts it back.
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), kClear);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  p.OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), kYellow);
  EXPECT_EQ(ed.page().elements.size(), 2u);
}

// A wall across the screen at x = 60 with a small gap in it: the bucket's window and a script
// set how wide a gap the fill treats as closed, and the setting is kept in the preferences.
TEST(PaintBucket, ClosesAGapInTheLineAsTheWindowOrAScriptSetsIt) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnDrawStraightLineClick();
  ed.driver->Drag(0, {60, -20}, {60, 117}, 4);
  ed.driver->Drag(0, {60, 123}, {60, 260}, 4);
  p.OnBtnEraseClick();
  int gap = 0;  // rows of the wall's core column with no ink at all
  for (int y = 100; y < 140; ++y) gap += ed.LayerPixel(0, 60, y).a == 0;
  ASSERT_GE(gap, 1);
  ASSERT_LE(gap, 4);
  p.OnBtnPaintBucketClick();
  std::ostringstream err;
  // The window shows the setting in the pressure switch's place while the bucket is the tool.
  ASSERT_EQ(ed.driver->RunScript("tap Btn_PenColor\nframe\n", err), 0) << err.str();
  engine::SceneObject* label = ed.engine->scene().FindAny("Text_FillGapClose");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->activeInHierarchy());
  EXPECT_EQ(ed.engine->scene().Find("Btn_Pressure"), nullptr);  // hidden
  EXPECT_EQ(label->GetComponent<engine::Text>()->text(), "Close gaps up to 0 px");
  ASSERT_EQ(ed.driver->RunScript("key esc\nframe\n", err), 0) << err.str();
  // Off: the fill leaks through the gap to the other side.
  Tap(ed, {30, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.LayerPixel(0, 90, 120), kYellow);
  p.OnBtnUndoClick();
  ed.driver->Frame();
  // The script's reach, clamped to 0..8 and kept in the preferences.
  struct Case {
    int asked, kept;
  };
  for (const Case c : {Case{12, 8}, Case{-3, 0}, Case{4, 4}}) {
    ASSERT_EQ(ed.driver->RunScript("call SetFillGapClose " + std::to_string(c.asked) + "\n", err),
              0)
        << err.str();
    EXPECT_EQ(p.penView().fillGapClose(), c.kept);
    EXPECT_EQ(ed.engine->preferences().GetInt("FillGapClose", -1), c.kept);
  }
  ASSERT_EQ(ed.driver->RunScript("tap Btn_PenColor\nframe\n", err), 0) << err.str();
  EXPECT_EQ(label->GetComponent<engine::Text>()->text(), "Close gaps up to 4 px");
  ASSERT_EQ(ed.driver->RunScript("key esc\nframe\n", err), 0) << err.str();
  Tap(ed, {30, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.LayerPixel(0, 30, 120), kYellow);
  EXPECT_EQ(ed.LayerPixel(0, 90, 120), kClear);
  EXPECT_EQ(ed.LayerPixel(0, 0, 0), kYellow);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 3);  // the wall's two lines and the fill
}

TEST(PaintBucket, ATapOnTheFillColourAddsAnUnchangedPictureAsAStepOfItsOwn) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  Tap(ed, {60, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.LayerPixel(0, 0, 0), kYellow);  // an empty layer fills edge to edge
  EXPECT_EQ(ed.LayerPixel(0, 119, 239), kYellow);
  EXPECT_EQ(ed.LayerPixel(0, 0, 239), kYellow);
  EXPECT_EQ(ed.LayerPixel(0, 119, 0), kYellow);
  Tap(ed, {60, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.page().elements.size(), 2u);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 2);
  EXPECT_EQ(ed.page().sortingOrder, -32765);
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), kYellow);
}

TEST(PaintBucket, ATapWhileAFillRunsOrWaitsStartsNoSecondFill) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  ASSERT_TRUE(Inside(p).bucket.GetPixels32FromRenderTexture({60, 120}));
  EXPECT_FALSE(Inside(p).bucket.GetPixels32FromRenderTexture({60, 120}));
  WaitForFill(ed);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  EXPECT_TRUE(Inside(p).bucket.GetPixels32FromRenderTexture({60, 120}));
  WaitForFill(ed);
  EXPECT_EQ(ed.page().elements.size(), 2u);
}

TEST(PaintBucket, FillsTheAreaUnderTheFingerWhileZoomed) {
  Editor ed;
  Painter& p = ed.painter();
  // Two areas: left and right of a vertical line through the middle.
  VerticalWall(ed, 60);
  // Zoomed in and moved: the screen point (100, 120), right of the line in the start-up view,
  // now shows the left area.
  Inside(p).view.distance = 30;
  Inside(p).view.cameraPosition = {-0.2f, 0};
  ed.driver->Frame(12);
  ASSERT_LT(Inside(p).ctx.ScreenWorldPoint({100, 120}).x, -0.02f);
  p.OnBtnPaintBucketClick();
  Tap(ed, {100, 120});
  WaitForFill(ed);
  p.ResetScaleAndMove();
  ed.driver->Frame(12);
  EXPECT_EQ(ed.LayerPixel(0, 20, 120), kYellow);
  EXPECT_EQ(ed.LayerPixel(0, 100, 120), kClear);
}

TEST(PaintBucket, OnlyTheCurrentLayerBoundsTheFill) {
  Editor ed;
  Painter& p = ed.painter();
  VerticalWall(ed, 60);  // on layer 0
  ed.page().currLayerId = 1;
  p.OnBtnPaintBucketClick();
  Tap(ed, {20, 120});
  WaitForFill(ed);
  EXPECT_EQ(ed.page().layers[1].elements.size(), 1u);
  EXPECT_EQ(ed.LayerPixel(1, 20, 120), kYellow);
  EXPECT_EQ(ed.LayerPixel(1, 100, 120), kYellow);  // through the other layer's wall
  EXPECT_EQ(ed.LayerPixel(0, 20, 120), kClear);
}

TEST(PaintBucket, TwoFingersTogetherPinchAndGiveTheBucketBackAndNoFill) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  auto& d = *ed.driver;
  d.Down(0, {40, 100});
  d.Down(1, {80, 140});
  d.Frame();
  EXPECT_EQ(ed.state(), State::canvasOp);
  d.Up(0);
  d.Up(1);
  d.Frame(2);
  EXPECT_EQ(ed.state(), State::paintBucket);
  EXPECT_FALSE(Inside(p).bucket.Busy());
  EXPECT_TRUE(ed.page().elements.empty());
  // A second finger after the first: the first one's press has started a fill; no pinch.
  d.Down(0, {40, 100});
  d.Frame();
  d.Down(1, {80, 140});
  d.Frame();
  EXPECT_EQ(ed.state(), State::paintBucket);
  d.Up(0);
  d.Up(1);
  d.Frame();
  WaitForFill(ed);
  EXPECT_EQ(ed.page().elements.size(), 1u);
}

TEST(PaintBucket, TheButtonKeepsThePenAndTheModeButtonLeadsBackToIt) {
  Editor ed;
  Painter& p = ed.painter();
  const engine::Color pen = Inside(p).pen.line_color;
  ASSERT_TRUE(ed.driver->Tap("Btn_PaintBucket"));
  EXPECT_EQ(ed.state(), State::paintBucket);
  EXPECT_TRUE(Inside(p).pen.paintBucket_flag);
  EXPECT_EQ(Inside(p).pen.line_color, Inside(p).pen.eraser_color);
  ed.driver->Tap("Btn_Erase");
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_FALSE(Inside(p).pen.paintBucket_flag);
  EXPECT_EQ(Inside(p).pen.line_color, pen);
}

TEST(PaintBucket, TheColourSlotShowsTheBucketColourAndAScriptFillsByTheButton) {
  Editor ed;
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript("tap Btn_PaintBucket\n"
                                 "call SetCurrentColor 200 10 10\n"
                                 "tap Btn_PaintBucket\n"
                                 "down 0 60 120\nframe\nup 0\nframe\n",
                                 err),
            0)
      << err.str();
  Painter& p = ed.painter();
  EXPECT_EQ(Inside(p).pen.paintBucket_color, engine::Color::FromColor32({200, 10, 10, 255}));
  engine::SceneObject* slot = ed.engine->scene().Find("Btn_PenColor");
  ASSERT_NE(slot, nullptr);
  const engine::Color shown = slot->Find("Icon")->GetComponent<engine::Image>()->color();
  EXPECT_NEAR(shown.r, 200 / 255.0f, 1e-6);
  EXPECT_NEAR(shown.g, 10 / 255.0f, 1e-6);
  WaitForFill(ed);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), (Color32{200, 10, 10, 255}));
}

TEST(PaintBucket, AFillLandsOnThePageItWasReadFromAlsoAfterLeavingTheTool) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  ASSERT_TRUE(Inside(p).bucket.GetPixels32FromRenderTexture({60, 120}));
  PageObj* first = &ed.page();
  p.OnBtnEraseClick();  // the pen again, while the fill runs
  p.OnBtnInsertClick();
  WaitForFill(ed);
  ed.driver->Frame(5);
  EXPECT_NE(&ed.page(), first);
  EXPECT_TRUE(ed.page().elements.empty());
  ASSERT_EQ(first->elements.size(), 1u);
  EXPECT_EQ(first->elements[0]->name(), "paintBucketPaint");
}

// The layer targets and the screen as the frames left them, against the same drawn anew with
// no kept pictures at all.
void ExpectSameAsDrawnAnew(Editor& ed, const char* step) {
  SCOPED_TRACE(step);
  ed.driver->Frame(3);
  const std::vector<Color32> screen = ed.driver->ScreenPixels();
  for (int layer = 0; layer < 2; ++layer) {
    engine::Camera& cam = *Inside(ed).ctx.cameraList.at(2 * layer);
    const std::vector<Color32> shown = cam.targetTexture()->ReadPixels();
    cam.cacheFinishedElements = false;
    cam.RenderWhole();
    const std::vector<Color32> anew = cam.targetTexture()->ReadPixels();
    cam.cacheFinishedElements = true;
    cam.RenderWhole();
    ASSERT_EQ(shown.size(), anew.size());
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += !(shown[i] == anew[i]);
    EXPECT_EQ(differ, 0u) << "pixels of layer " << layer << " differ";
  }
  ed.driver->Frame();
  EXPECT_TRUE(ed.driver->ScreenPixels() == screen) << "the screen differs";
}

// A tap whose fill is shown in the frame after it, which the finger lifts in; the statistics of
// that frame.
engine::RenderSystem::Stats TapShown(Editor& ed, engine::Vec2 at) {
  ed.driver->Down(0, at);
  ed.driver->Frame();
  Inside(ed).bucket.kernel.Join();
  Inside(ed).bucket.gapKernel.Join();
  ed.driver->Up(0);
  ed.driver->Frame();
  EXPECT_FALSE(Inside(ed).bucket.Busy());
  return ed.engine->render().stats();
}

TEST(PaintBucket, TheLayerWithTheFillOverItShowsWhatDrawingEverythingAnewShows) {
  Editor ed;
  Painter& p = ed.painter();
  // A closed ring with antialiased edges and strokes beside it on both layers.
  DrawEllipse(ed, {20, 70}, {100, 150});
  p.OnBtnEraseClick();
  AddStroke(ed, {10, 200}, {110, 225}, {0.2f, 0.4f, 0.9f, 0.7f}, 0.03f, 0);
  AddStroke(ed, {5, 20}, {115, 60}, {0.9f, 0.1f, 0.3f, 1}, 0.05f, 1);
  ExpectSameAsDrawnAnew(ed, "the strokes");

  p.OnBtnPaintBucketClick();
  // The frame that shows the fill takes the workers' picture and redraws the ring's rows only.
  engine::RenderSystem::Stats shown = TapShown(ed, {60, 110});
  EXPECT_EQ(shown.picturesAdopted, 1);
  EXPECT_LT(shown.pixelsRedrawn, 120 * 240);
  // Nor does the next frame draw the layer anew.
  ed.driver->Frame();
  EXPECT_EQ(ed.engine->render().stats().renderersDrawn, 0);
  EXPECT_EQ(ed.engine->render().stats().pixelsRedrawn, 0);
  EXPECT_EQ(ed.LayerPixel(0, 60, 110), kYellow);
  ExpectSameAsDrawnAnew(ed, "a fill");

  p.OnBtnUndoClick();
  ExpectSameAsDrawnAnew(ed, "its undo");
  p.OnBtnRedoClick();
  ExpectSameAsDrawnAnew(ed, "its redo");

  p.OnBtnEraseClick();  // the pen
  ed.driver->Drag(0, {30, 100}, {90, 120}, 6);
  ExpectSameAsDrawnAnew(ed, "a stroke after it");

  // A second fill on the same layer over the first, then one on the other layer.
  p.OnBtnPaintBucketClick();
  Inside(ed).pen.paintBucket_color = {0.1f, 0.8f, 0.2f, 1};
  EXPECT_EQ(TapShown(ed, {40, 90}).picturesAdopted, 1);
  ExpectSameAsDrawnAnew(ed, "a fill over a fill");
  ed.page().currLayerId = 1;
  EXPECT_EQ(TapShown(ed, {60, 120}).picturesAdopted, 1);
  ExpectSameAsDrawnAnew(ed, "a fill on the other layer");

  p.OnBtnInsertClick();  // a new page after this one
  ed.driver->Frame(3);
  p.TurnPage(-1);
  ExpectSameAsDrawnAnew(ed, "a turn and back");
  ed.page().currLayerId = 0;
  EXPECT_EQ(TapShown(ed, {60, 180}).picturesAdopted, 1);
  ExpectSameAsDrawnAnew(ed, "a fill after the turn");
  p.OnBtnUndoClick();
  ExpectSameAsDrawnAnew(ed, "its undo after the turn");

  // A fill that closes gaps has a shape of its own; its layer with the fill over it is taken
  // all the same.
  p.SetFillGapClose(4);
  Inside(ed).pen.paintBucket_color = {0.9f, 0.5f, 0.1f, 1};
  EXPECT_EQ(TapShown(ed, {60, 110}).picturesAdopted, 1);
  EXPECT_EQ(ed.LayerPixel(0, 60, 110), (Color32{229, 127, 25, 255}));
  ExpectSameAsDrawnAnew(ed, "a fill closing gaps");
  p.OnBtnUndoClick();
  ExpectSameAsDrawnAnew(ed, "its undo");
  p.SetFillGapClose(0);

  // Zoomed in and moved: the canvas's view of the layer takes the workers' picture of it with the
  // fill painted over, beside the fixed view's.
  // A scale that cairo's fixed point does not hold exactly: where a paint of the picture starts
  // decides how it is sampled.
  Inside(p).view.distance = 23.7f;
  Inside(p).view.cameraPosition = {0.037f, 0.113f};
  ed.driver->Frame(40);
  ExpectSameAsDrawnAnew(ed, "zoomed in");
  Inside(ed).pen.paintBucket_color = {0.2f, 0.3f, 0.9f, 1};
  shown = TapShown(ed, {60, 110});
  EXPECT_EQ(shown.picturesAdopted, 2);
  EXPECT_EQ(shown.renderersDrawn, 0);
  ExpectSameAsDrawnAnew(ed, "a fill zoomed");
  p.OnBtnUndoClick();
  ExpectSameAsDrawnAnew(ed, "its undo zoomed");
  p.OnBtnRedoClick();
  ExpectSameAsDrawnAnew(ed, "its redo zoomed");
  EXPECT_EQ(TapShown(ed, {30, 60}).picturesAdopted, 2);
  ExpectSameAsDrawnAnew(ed, "a fill over it zoomed");
  p.SetFillGapClose(4);
  EXPECT_EQ(TapShown(ed, {90, 200}).picturesAdopted, 2);
  ExpectSameAsDrawnAnew(ed, "a fill closing gaps zoomed");
  p.SetFillGapClose(0);
  p.OnBtnEraseClick();  // the pen
  ed.driver->Drag(0, {30, 100}, {90, 120}, 6);
  ExpectSameAsDrawnAnew(ed, "a stroke after them zoomed");
  p.ResetScaleAndMove();
  ed.driver->Frame(40);
  ExpectSameAsDrawnAnew(ed, "back at the start-up view");
}

}  // namespace
}  // namespace pomelu
