// Undo and redo of page elements through the real frame loop.
#include <gtest/gtest.h>

#include "app/test_support.h"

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
  engine::ObjectRef first = ed.page().elements.front();
  for (int i = 0; i < 101; ++i) p.OnBtnUndoClick();
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(ed.page().lines_undo.size(), 100u);
  EXPECT_TRUE(first->activeSelf());  // the oldest step was forgotten: its stroke stays
}

TEST(History, EachPageKeepsItsOwnHistory) {
  Editor ed;
  Painter& p = ed.painter();
  Stroke(ed, 60);
  p.OnBtnUndoClick();
  PageObj* page1 = p.ctx.currentPage;
  // A second page becomes current; the first stands behind it as the previous page.
  PageContext ctx = p.ctx.pageContext();
  p.ctx.PageList.push_back(std::make_unique<PageObj>(ctx));
  p.ctx.MoveToLastPageCam(*page1);
  p.ctx.currentPage = p.ctx.PageList.back().get();
  p.ctx.cur_p = 1;
  p.OnBtnRedoClick();  // nothing to redo on the new page
  EXPECT_TRUE(p.ctx.currentPage->elements.empty());
  EXPECT_EQ(page1->lines_undo.size(), 1u);
  // Back on the first page its redo still works.
  p.ctx.MoveToLastPageCam(*p.ctx.currentPage);
  p.ctx.MoveToCurrentPageCam(*page1);
  p.ctx.currentPage = page1;
  p.ctx.cur_p = 0;
  p.OnBtnRedoClick();
  EXPECT_EQ(page1->elements.size(), 1u);
  EXPECT_TRUE(page1->elements[0]->activeSelf());
}

TEST(History, StepsWhoseElementsAreGoneAreDropped) {
  Editor ed;
  Painter& p = ed.painter();
  Stroke(ed, 60), Stroke(ed, 100);
  p.OnBtnUndoClick();
  // The page is put away: its elements are flattened and destroyed, its history stays.
  p.ctx.CleanLayer(0, 0);
  for (auto& e : ed.page().lines_undo) ed.engine->scene().Destroy(e);
  ed.driver->Frame();
  p.OnBtnRedoClick();  // the undone element is gone: the step leaves the redo stack
  EXPECT_EQ(ed.page().commandPool->ToRedoCommandCount(), 0);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  p.OnBtnUndoClick();  // no element left to take: the step is dropped, nothing is offered
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_EQ(ed.page().commandPool->ToRedoCommandCount(), 0);
}

}  // namespace
}  // namespace pomelu
