// The rectangle selection and the clipboard through the real frame loop: buttons tapped by
// name, handles dragged by name, the layer's pixels and the page's history afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "app/test_support.h"

namespace pomelu {
namespace {

using engine::Color32;
using testing::Editor;

constexpr Color32 kPen{26, 26, 31, 255};  // the start-up pen colour of the scene
constexpr Color32 kClear{0, 0, 0, 0};

// A short horizontal stroke through (20..50, 60), then a selection dragged around it.
void StrokeAndSelect(Editor& ed) {
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  ASSERT_EQ(ed.LayerPixel(0, 35, 60), kPen);
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ASSERT_EQ(ed.state(), State::select);
  ed.driver->Drag(0, {10, 40}, {64, 84}, 6);
  ASSERT_TRUE(Inside(ed).select.isSelected);
  ASSERT_NE(ed.engine->scene().Find("Win_CopyOrCut"), nullptr);  // the question is shown
}

TEST(Selection, SelectCopyMoveOkLeavesTheSourceAndOneUndoableCopy) {
  Editor ed;
  StrokeAndSelect(ed);
  const int steps = ed.page().commandPool->ToUndoCommandCount();
  ASSERT_TRUE(ed.driver->Tap("Btn_CopyPic"));
  EXPECT_EQ(ed.engine->scene().Find("Win_CopyOrCut"), nullptr);
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_FALSE(Inside(ed).select.isSelected);
  EXPECT_FALSE(Inside(ed).ctx.doubleFigure);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps + 1);
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);   // the source stays
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kPen);  // the copy, moved
  EXPECT_EQ(ed.LayerPixel(0, 85, 150), kClear);
  EXPECT_EQ(ed.LayerPixel(0, 35, 50), kClear);  // no patch: a copy
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kClear);
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);
}

TEST(Selection, OkAndCancelActWhileCopyOrCutIsAskedAndTheChosenRectangleIsOutlined) {
  const struct {
    const char* button;
    int steps;  // new undo steps: OK keeps the picture (as a copy), Cancel drops it
  } cases[] = {{"Btn_SelectOk", 1}, {"Btn_SelectCancel", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Editor ed;
    StrokeAndSelect(ed);
    ed.driver->Frame();
    // The outline lies on the rectangle that was read (the drag from (10, 40) to (64, 84)).
    engine::SceneObject* outline = ed.engine->scene().Find("SelectChosen");
    ASSERT_NE(outline, nullptr);
    auto* rt = outline->GetComponent<engine::RectTransform>();
    EXPECT_NEAR(rt->anchoredPosition().x, 10, 1.5);
    EXPECT_NEAR(rt->anchoredPosition().y, 40, 1.5);
    EXPECT_NEAR(rt->sizeDelta().x, 54, 2);
    EXPECT_NEAR(rt->sizeDelta().y, 44, 2);
    const int steps = ed.page().commandPool->ToUndoCommandCount();
    ASSERT_TRUE(ed.driver->Tap(c.button));
    EXPECT_EQ(ed.state(), State::stop);
    EXPECT_FALSE(Inside(ed).select.isSelected);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps + c.steps);
    ed.driver->Frame();
    EXPECT_EQ(ed.engine->scene().Find("Win_CopyOrCut"), nullptr);
    EXPECT_EQ(ed.engine->scene().Find("SelectChosen"), nullptr);
    EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);  // the source stays either way
  }
}

TEST(Selection, SelectCutOkUndoRedo) {
  Editor ed;
  StrokeAndSelect(ed);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kClear);  // the source place is cleared
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kPen);
  ed.painter().OnBtnUndoClick();  // patch and picture go together
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);
  EXPECT_EQ(ed.LayerPixel(0, 35, 50), kClear);
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kClear);
  ed.painter().OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kClear);
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kPen);
}

TEST(Selection, TheLayerBeneathShowsThroughACutOnTheUpperLayer) {
  Editor ed;
  Painter& p = ed.painter();
  // Red across layer 1; the stroke to cut, blue, over it on layer 2.
  Inside(p).pen.line_color = {1, 0, 0, 1};
  p.OnPenSizeChanged(1);
  ed.driver->Drag(0, {4, 60}, {116, 60}, 10);
  p.OnPenSizeChanged(0.1f);
  ASSERT_TRUE(ed.driver->Call("ChangeCurrentLayer", {1}));
  Inside(p).pen.line_color = {0, 0, 1, 1};
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ed.driver->Drag(0, {10, 40}, {64, 84}, 6);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  ed.driver->Frame();
  const Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};
  auto screen = [&](int x, int y) { return ed.driver->ScreenPixels()[size_t(y) * 120 + x]; };
  EXPECT_EQ(ed.LayerPixel(1, 35, 60), kClear);  // the cut place on layer 2 is empty
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kRed);    // layer 1 is not touched
  EXPECT_EQ(screen(35, 60), kRed);              // and shows through: not a white patch
  EXPECT_EQ(screen(52, 66), kRed);
  EXPECT_EQ(ed.LayerPixel(1, 85, 160), kBlue);  // the picture stands at its new place
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(screen(35, 60), kBlue);
}

TEST(Selection, CutThenCancelLeavesTheSourceAndGivesTheDrawingOrderBack) {
  Editor ed;
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  const int order = ed.page().sortingOrder;
  const size_t elements = ed.page().elements.size();
  const int steps = ed.page().commandPool->ToUndoCommandCount();
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ed.driver->Drag(0, {10, 40}, {64, 84}, 6);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
  EXPECT_EQ(ed.page().sortingOrder, order + 2);
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectCancel"));
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_EQ(ed.page().sortingOrder, order);
  EXPECT_EQ(ed.page().elements.size(), elements);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps);
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);
  EXPECT_EQ(ed.LayerPixel(0, 85, 160), kClear);
  // The handles let go of the destroyed picture: a later drag reaches nothing.
  EXPECT_EQ(Inside(ed).objectOpt->target(), nullptr);
  Inside(ed).objectOpt->Show();
  ed.driver->Frame();
  EXPECT_TRUE(ed.driver->DragUI("Btn_ScaleWidth", {20, 0}, 4));
}

TEST(Selection, ATapSelectsNothingAndOkWithoutASelectionRegistersNothing) {
  Editor ed;
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  const int steps = ed.page().commandPool->ToUndoCommandCount();
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  ed.driver->Drag(0, {30, 60}, {40, 70}, 3);  // within 25 pixels: a tap
  EXPECT_FALSE(Inside(ed).select.isSelected);
  ASSERT_TRUE(ed.driver->Tap("Btn_SelectOk"));
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps);
  ed.painter().OnBtnUndoClick();  // still takes the stroke, not something else
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kClear);
}

TEST(Selection, ASelectionWhileZoomedCoversTheStrokesUnderTheRectangle) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  Inside(p).view.distance = 40;
  ed.driver->Frame(12);
  ASSERT_TRUE(ed.driver->Tap("Btn_Select"));
  // Around the stroke as the zoomed view shows it: the corners of the start-up view's
  // (10, 40)..(64, 84) where the zoomed view shows them.
  engine::Camera* cam = Inside(p).ctx.currentCamera_();
  engine::Camera* fixed = Inside(p).ctx.current_fixed_camera();
  const engine::Vec3 a = cam->WorldToScreenPoint(fixed->ScreenToWorldPoint({10, 40, 1}));
  const engine::Vec3 b = cam->WorldToScreenPoint(fixed->ScreenToWorldPoint({64, 84, 1}));
  ASSERT_GT(b.x - a.x, 60);  // zoomed in
  ed.driver->Drag(0, {a.x, a.y}, {b.x, b.y}, 6);
  ASSERT_TRUE(Inside(p).select.isSelected);
  ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
  p.ResetScaleAndMove();
  ed.driver->Frame(12);
  // The picture lies exactly over the stroke: the patch under it does not show through.
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);
  EXPECT_EQ(ed.LayerPixel(0, 35, 50), kClear);
}

// A page turned, jumped from, inserted after, deleted or duplicated while handles stand on it:
// the handles go and the tools are free, and nothing is lost on the page left (seen when it is
// current again, from its stored files): a placed text stays as placed, a
// selection moved after copy or cut is kept where it was moved as by OK, one whose question was
// still open is given up as by Cancel. A table of what stands on the page by how it is left.
TEST(Selection, HandlesGoWithTheirPageAndNothingIsLost) {
  struct What {
    const char* name;
    std::function<void(Editor&)> make;
    int steps;              // steps the page left gained, seen once it is back
    Color32 source, moved;  // the page's pixels at (35, 60) and at (85, 160) then
  };
  const What whats[] = {
      {"a placed text, moved",
       [](Editor& ed) {
         ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
         std::ostringstream err;
         ASSERT_EQ(ed.driver->RunScript("type hi\nframe\n", err), 0) << err.str();
         ASSERT_TRUE(ed.driver->Tap("Btn_InsertTextOk"));
         ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {10, 10}, 4));
       },
       0, kClear, kClear},
      {"a copy, moved",
       [](Editor& ed) {
         StrokeAndSelect(ed);
         ASSERT_TRUE(ed.driver->Tap("Btn_CopyPic"));
         ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
       },
       1, kPen, kPen},
      {"a cut, moved",
       [](Editor& ed) {
         StrokeAndSelect(ed);
         ASSERT_TRUE(ed.driver->Tap("Btn_CutPic"));
         ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {50, 100}, 8));
       },
       1, kClear, kPen},
      {"a selection while copy or cut is asked", [](Editor& ed) { StrokeAndSelect(ed); }, 0, kPen,
       kClear},
  };
  struct How {
    const char* name;
    void (*leave)(Painter&);
    void (*back)(Painter&);  // makes the page left current again
  };
  const How hows[] = {
      {"previous", [](Painter& p) { p.OnBtnPreviousClick(); },
       [](Painter& p) { p.OnBtnNextClick(); }},
      {"next", [](Painter& p) { p.OnBtnNextClick(); }, [](Painter& p) { p.OnBtnPreviousClick(); }},
      {"a jump from the strip", [](Painter& p) { p.JumpToPage(0); },
       [](Painter& p) { p.JumpToPage(1); }},
      {"insert", [](Painter& p) { p.OnBtnInsertClick(); },
       [](Painter& p) { p.OnBtnPreviousClick(); }},
      {"duplicate", [](Painter& p) { p.OnBtnDuplicatePageClick(); },
       [](Painter& p) { p.OnBtnPreviousClick(); }},
      {"delete", [](Painter& p) { p.OnBtnDeleteClick(); }, [](Painter& p) { p.OnBtnUndoClick(); }},
  };
  auto settle = [](Editor& ed) {
    for (int i = 0; i < 500 && (Inside(ed).ctx.isSaveingPage || Inside(ed).store.writing()); ++i)
      ed.driver->Frame();
    ed.driver->Frame(3);
  };
  for (const What& w : whats)
    for (const How& h : hows) {
      SCOPED_TRACE(std::string(w.name) + ", " + h.name);
      Editor ed;
      Painter& p = ed.painter();
      // Three pages, the middle one current.
      p.OnBtnInsertClick();
      p.OnBtnInsertClick();
      settle(ed);
      p.OnBtnPreviousClick();
      settle(ed);
      ASSERT_EQ(Inside(p).ctx.cur_p, 1);
      const PageObj* page = Inside(p).ctx.currentPage;
      w.make(ed);
      ASSERT_NE(Inside(p).objectOpt->target(), nullptr);
      const int steps = ed.page().commandPool->ToUndoCommandCount();

      h.leave(p);
      settle(ed);
      ASSERT_NE(Inside(p).ctx.currentPage, page);
      EXPECT_EQ(ed.engine->scene().Find("Btn_MovePic"), nullptr) << "the handles went";
      EXPECT_EQ(Inside(p).objectOpt->target(), nullptr);
      EXPECT_FALSE(Inside(p).select.isSelected);
      EXPECT_FALSE(Inside(p).ctx.doubleFigure);
      EXPECT_FALSE(Inside(p).ctx.isOpPicIng);
      EXPECT_EQ(ed.state(), State::stop);
      h.back(p);
      settle(ed);
      ASSERT_EQ(Inside(p).ctx.currentPage, page);
      EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps + w.steps);
      EXPECT_EQ(ed.LayerPixel(0, 35, 60), w.source);
      EXPECT_EQ(ed.LayerPixel(0, 85, 160), w.moved);
      EXPECT_GT(ed.CountInked(0), 0) << "the text, the stroke";
      // The tools are free: the pen draws.
      ed.driver->Drag(0, {20, 200}, {100, 200}, 6);
      ed.driver->Frame();
      EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), steps + w.steps + 1);
    }
}

TEST(Clipboard, CopyALayerPasteItOnAnotherPageAndUndo) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {16, 60}, {54, 60}, 8);
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Cpy"));
  EXPECT_TRUE(Inside(p).select.cpy_flag);
  p.OnBtnInsertClick();
  ed.driver->Frame(10);
  ASSERT_EQ(Inside(p).ctx.cur_p, 1);
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kClear);
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Cpy"));
  EXPECT_FALSE(Inside(p).select.cpy_flag);
  EXPECT_TRUE(Inside(p).select.clipBoard.empty());
  ASSERT_EQ(ed.page().elements.size(), 1u);
  EXPECT_EQ(ed.page().elements[0]->name(), "paintBucketPaint");
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kPen);
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(0, 35, 60), kClear);
  // A copy pressed again on its own page pastes nothing and drops the copy.
  p.OnBtnCpyClick();
  ASSERT_TRUE(Inside(p).select.cpy_flag);
  p.OnBtnCpyClick();
  EXPECT_FALSE(Inside(p).select.cpy_flag);
  EXPECT_EQ(ed.page().elements.size(), 0u);
}

TEST(Clipboard, BytesThatDoNotDecodePasteNothing) {
  Editor ed;
  Painter& p = ed.painter();
  Inside(p).select.clipBoard = {0x89, 'P', 'N', 'G', 1, 2, 3};
  Inside(p).select.cpy_flag = true;
  Inside(p).select.sourcePage = 5;
  p.OnBtnCpyClick();
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_FALSE(Inside(p).select.cpy_flag);
  EXPECT_TRUE(Inside(p).select.clipBoard.empty());
}

}  // namespace
}  // namespace pomelu
