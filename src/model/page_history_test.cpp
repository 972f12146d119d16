// Undo and redo of page elements through the real frame loop, with real page turns: a page that
// leaves is stored and its elements destroyed while its history stays.
#include <gtest/gtest.h>

#include "app/test_support.h"
#include "engine/ui/ui_system.h"

namespace pomelu {
namespace {

using testing::Editor;

int Visible(PageObj& p) {
  int n = 0;
  for (auto& e : p.layers[0].elements)
    if (e && e->activeSelf()) ++n;
  return n;
}

void Stroke(Editor& ed, float y) {
  ed.driver->Drag(0, {20, y}, {100, y}, 8);
}

TEST(History, UndoRedoAndANewStrokeEndsRedoForGood) {
  Editor ed;
  Painter& p = ed.painter();
  Stroke(ed, 60), Stroke(ed, 100), Stroke(ed, 140);
  engine::ObjectRef third = ed.page().elements.back();
  p.OnBtnUndoClick();
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(Visible(ed.page()), 1);
  EXPECT_EQ(ed.page().lines_undo.size(), 2u);
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 0);  // undone strokes leave the picture
  EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 255);
  p.OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_EQ(Visible(ed.page()), 2);
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
  EXPECT_TRUE(third);  // still kept for redo

  Stroke(ed, 180);
  EXPECT_FALSE(third);  // the undone third stroke is gone for good
  EXPECT_TRUE(ed.page().lines_undo.empty());
  EXPECT_EQ(ed.page().commandPool->ToRedoCommandCount(), 0);
  p.OnBtnRedoClick();
  EXPECT_EQ(Visible(ed.page()), 3);
  EXPECT_EQ(ed.page().elements.size(), 3u);
}

TEST(History, HundredStepsPerPage) {
  Editor ed;
  Painter& p = ed.painter();
  for (int i = 0; i < 101; ++i) {
    ed.driver->Drag(0, {20, 40.0f + i}, {40, 40.0f + i}, 4);
  }
  ASSERT_EQ(ed.page().elements.size(), 101u);
  EXPECT_EQ(ed.page().commandPool->TotalCommandCount(), 100);
  engine::ObjectRef first = ed.page().elements.front();
  for (int i = 0; i < 101; ++i) p.OnBtnUndoClick();
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(ed.page().commandPool->ToRedoCommandCount(), 100);
  EXPECT_EQ(ed.page().lines_undo.size(), 100u);
  EXPECT_TRUE(first->activeSelf());  // the oldest step was forgotten: its stroke stays
  EXPECT_EQ(Visible(ed.page()), 1);
}

// Turns pages as the page buttons do and lets the page window finish.
void Turn(Editor& ed, void (Painter::*op)()) {
  (ed.painter().*op)();
  ed.driver->Frame(2);
}

bool Active(const engine::ObjectRef& e) {
  return e && e->activeSelf();
}

TEST(History, EachPageKeepsItsOwnHistoryAcrossPageTurns) {
  Editor ed;
  Painter& p = ed.painter();
  PageObj* a = Inside(p).ctx.currentPage;
  Stroke(ed, 60), Stroke(ed, 100);
  const engine::ObjectRef aSecond = a->elements.back();
  p.OnBtnUndoClick();

  Turn(ed, &Painter::OnBtnInsertClick);  // a new page; the first stays live behind it
  PageObj* b = Inside(p).ctx.currentPage;
  ASSERT_NE(b, a);
  ASSERT_FALSE(a->isEmpty);
  p.OnBtnRedoClick();  // the new page has nothing to redo; the first page's step stays put
  EXPECT_TRUE(b->elements.empty());
  EXPECT_FALSE(Active(aSecond));
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 1);

  Stroke(ed, 140);  // ends the redo of the new page only
  EXPECT_TRUE(aSecond);
  EXPECT_EQ(a->lines_undo.size(), 1u);
  const engine::ObjectRef bStroke = b->elements.back();
  p.OnBtnUndoClick();  // takes the new page's stroke only
  p.OnBtnUndoClick();  // and then finds nothing: the first page's stroke is not its to take
  EXPECT_FALSE(Active(bStroke));
  EXPECT_EQ(b->commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(b->commandPool->ToRedoCommandCount(), 1);
  ASSERT_EQ(a->elements.size(), 1u);
  EXPECT_TRUE(Active(a->elements[0]));
  EXPECT_EQ(a->commandPool->ToUndoCommandCount(), 1);
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 1);

  Turn(ed, &Painter::OnBtnPreviousClick);  // the second page is put away, with its history
  ASSERT_EQ(Inside(p).ctx.currentPage, a);
  EXPECT_TRUE(b->isEmpty);
  EXPECT_EQ(b->commandPool->ToRedoCommandCount(), 1);
  p.OnBtnRedoClick();  // back on the first page its redo still works
  ed.driver->Frame();
  EXPECT_TRUE(Active(aSecond));
  EXPECT_EQ(a->elements.size(), 2u);
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
  p.OnBtnUndoClick();
  Stroke(ed, 180);  // and a new stroke ends it for good
  EXPECT_FALSE(aSecond);
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 0);
  p.OnBtnRedoClick();
  EXPECT_EQ(a->elements.size(), 2u);
}

TEST(History, APageBackFromStorageKeepsItsStepsButTheyFindNothingAndAreDropped) {
  Editor ed;
  Painter& p = ed.painter();
  PageObj* a = Inside(p).ctx.currentPage;
  Stroke(ed, 60), Stroke(ed, 100), Stroke(ed, 140);
  const engine::ObjectRef kept = a->elements.front();
  const engine::ObjectRef undone = a->elements.back();
  p.OnBtnUndoClick();

  // Two pages on, the first page is neither current nor previous: it is stored, its elements
  // destroyed, and its history stays.
  Turn(ed, &Painter::OnBtnInsertClick);
  Turn(ed, &Painter::OnBtnInsertClick);
  ASSERT_EQ(Inside(p).ctx.cur_p, 2);
  ASSERT_TRUE(a->isEmpty);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(undone);
  EXPECT_EQ(a->commandPool->ToUndoCommandCount(), 2);
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 1);

  Turn(ed, &Painter::OnBtnPreviousClick);
  Turn(ed, &Painter::OnBtnPreviousClick);
  ASSERT_EQ(Inside(p).ctx.currentPage, a);
  ASSERT_FALSE(a->isEmpty);
  // The page came back as its pictures: the strokes are pixels now, the undone one is not.
  EXPECT_TRUE(a->elements.empty());
  EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, 140).a, 0);

  p.OnBtnRedoClick();  // the undone stroke is gone: the step leaves the redo side
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 0);
  EXPECT_EQ(a->commandPool->ToUndoCommandCount(), 2);
  EXPECT_EQ(a->lines_undo.size(), 1u) << "the gone stroke stays listed";
  p.OnBtnUndoClick();  // nothing left on the page to take: the step is dropped, not offered
  EXPECT_EQ(a->commandPool->ToUndoCommandCount(), 1);
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 0);
  p.OnBtnUndoClick();
  EXPECT_EQ(a->commandPool->ToUndoCommandCount(), 0);
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 255);  // the pictures are untouched
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, 140).a, 0);

  // Strokes drawn now are steps as before.
  Stroke(ed, 180);
  EXPECT_TRUE(a->lines_undo.empty());
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 1);
  EXPECT_EQ(ed.LayerPixel(0, 60, 180).a, 0);
  EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
}

// The screen as the frames left it against the same composed anew from every graphic: a frame
// that recomposed too little shows what was there before. (One frame more first: the undo and
// redo buttons follow the history a frame later.)
void ExpectScreenAsComposedAnew(Editor& ed) {
  ed.driver->Frame();
  const std::vector<engine::Color32> shown = ed.driver->ScreenPixels();
  engine::UISystem& ui = ed.engine->ui();
  ed.engine->scene().lostScreenAreas().push_back(
      engine::Box{0, 0, float(ui.width()), float(ui.height())});
  ed.driver->Frame();
  EXPECT_TRUE(ed.driver->ScreenPixels() == shown) << "the screen differs from one composed anew";
}

// The layer's picture as the frames left it against the same drawn anew without kept pictures.
void ExpectLayerAsDrawnAnew(Editor& ed) {
  engine::Camera& cam = *Inside(ed).ctx.cameraList.at(0);
  const std::vector<engine::Color32> shown = cam.targetTexture()->ReadPixels();
  cam.cacheFinishedElements = false;
  cam.RenderWhole();
  const std::vector<engine::Color32> anew = cam.targetTexture()->ReadPixels();
  cam.cacheFinishedElements = true;
  cam.RenderWhole();
  EXPECT_TRUE(shown == anew) << "the layer differs from one drawn anew";
}

// An undo over a page read back from storage shows its picture itself again, and the redo right
// after draws into the view's own picture kept aside meanwhile: both frames redraw and recompose
// only the stroke's rows. Later, or after a zoom, the redo draws the view anew; every time the
// layer and the screen show what drawing and composing everything anew shows.
TEST(History, UndoAndRedoOverAPageReadBackRedrawOnlyTheStrokesRows) {
  enum Between { kNothing, kSpareTimeOut, kZoom };
  struct Case {
    const char* name;
    Between between;
    bool redoRedrawsRowsOnly;
  } const cases[] = {
      {"redo right after the undo", kNothing, true},
      {"redo after the kept picture went", kSpareTimeOut, false},
      {"redo after a zoom", kZoom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    PageObj* a = Inside(p).ctx.currentPage;
    Stroke(ed, 60);
    // Two pages on and back: the first page is stored and read back as its pictures.
    Turn(ed, &Painter::OnBtnInsertClick);
    Turn(ed, &Painter::OnBtnInsertClick);
    Turn(ed, &Painter::OnBtnPreviousClick);
    Turn(ed, &Painter::OnBtnPreviousClick);
    ASSERT_EQ(Inside(p).ctx.currentPage, a);
    ASSERT_TRUE(a->elements.empty());
    Stroke(ed, 140);
    ed.driver->Frame(2);
    engine::RenderTarget& layer = *Inside(p).ctx.cameraList[0]->targetTexture();
    ASSERT_FALSE(layer.showsOther()) << "drawn on, the view has a picture of its own";

    engine::UISystem& ui = ed.engine->ui();
    const long long screen = (long long)ui.width() * ui.height();
    for (bool undo : {true, false}) {
      SCOPED_TRACE(undo ? "undo" : "redo");
      if (!undo && c.between == kSpareTimeOut) {
        ed.driver->Frame(engine::RenderTarget::kSpareFrames);
        EXPECT_FALSE(layer.hasSpare());
      }
      if (!undo && c.between == kZoom) {
        Inside(p).view.distance *= 0.8f;
        ed.driver->Frame(40);  // the view rests and is drawn anew
      }
      const long long before = ui.pixelsComposed();
      undo ? p.OnBtnUndoClick() : p.OnBtnRedoClick();
      ed.driver->Frame();
      EXPECT_EQ(layer.showsOther(), undo);
      if (undo || c.redoRedrawsRowsOnly) {
        EXPECT_LT(ui.pixelsComposed() - before, screen / 4) << "recomposed";
        EXPECT_LT(ed.engine->render().stats().pixelsRedrawn, screen / 4) << "redrawn";
      }
      if (c.between != kZoom) {  // zoomed, the strokes stand elsewhere in the view
        EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 255);
        EXPECT_EQ(ed.LayerPixel(0, 60, 140).a, undo ? 0 : 255);
      }
      // (Drawing the layer anew would let the picture kept aside go: only after the redo.)
      if (!undo) ExpectLayerAsDrawnAnew(ed);
      ExpectScreenAsComposedAnew(ed);
    }
  }
}

}  // namespace
}  // namespace pomelu
