// A stroke or a shape belongs to the page it was begun on: when the page turns while the finger
// is still down (a second finger on a page button), the lift finishes it on that page, in that
// page's history and drawing order, and leaves the page now current alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/test_support.h"

namespace pomelu {
namespace {

using engine::Vec2;
using testing::Editor;

enum class Kind { stroke, tap, rectangle };

struct TurnCase {
  const char* name;
  Kind kind;
  const char* turn;  // the page operation called while the finger is down
};

const TurnCase kCases[] = {
    {"a stroke across a turn to the next page", Kind::stroke, "OnBtnNextClick"},
    {"a stroke across an inserted page", Kind::stroke, "OnBtnInsertClick"},
    {"a tap's dot across a turn to the next page", Kind::tap, "OnBtnNextClick"},
    {"a tap's dot across an inserted page", Kind::tap, "OnBtnInsertClick"},
    {"a rectangle across a turn to the next page", Kind::rectangle, "OnBtnNextClick"},
    {"a rectangle across an inserted page", Kind::rectangle, "OnBtnInsertClick"},
    // The page turned back to puts the page drawn on outside the window of two pages.
    {"a stroke across a turn to the previous page", Kind::stroke, "OnBtnPreviousClick"},
    {"a tap's dot across a turn to the previous page", Kind::tap, "OnBtnPreviousClick"},
    {"a rectangle across a turn to the previous page", Kind::rectangle, "OnBtnPreviousClick"},
};

// Drawing-order numbers an element takes: one per polyline.
int OrdersOf(Kind k) {
  return k == Kind::rectangle ? 4 : 1;
}

// Every element a page lists is still in the scene.
void ExpectNoDestroyedElements(const PageObj& page) {
  for (const auto& e : page.elements) EXPECT_TRUE(e) << "a destroyed element in elements";
  for (const auto& e : page.lines_undo) EXPECT_TRUE(e) << "a destroyed element in lines_undo";
  for (const auto& l : page.layers)
    for (const auto& e : l.elements) EXPECT_TRUE(e) << "a destroyed element in a layer";
}

bool Lists(const std::vector<engine::ObjectRef>& list, const engine::ObjectRef& e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

TEST(PageTurnWhileDrawing, TheLiftFinishesTheElementOnThePageItWasBegunOn) {
  for (const TurnCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    auto& d = *ed.driver;
    const bool back = std::string(c.turn) == "OnBtnPreviousClick";
    if (std::string(c.turn) == "OnBtnNextClick" || back) {
      // A second page with a stroke of its own, put away, then back on the first (or, to turn
      // back to the first, a stroke on the first and the second page drawn on).
      p.OnBtnInsertClick();
      d.Frame(2);
      d.Drag(0, {20, 200}, {100, 200}, 8);
      p.OnBtnPreviousClick();
      d.Frame(2);
      if (back) {
        p.OnBtnNextClick();
        d.Frame(2);
      }
    }
    PageObj* a = Inside(p).ctx.currentPage;
    ASSERT_EQ(Inside(p).ctx.cur_p, back ? 1 : 0);
    if (c.kind == Kind::rectangle) {
      p.OnBtnDrawRectangleClick();
      d.Frame();
    }
    const int aOrder = a->sortingOrder;
    const int aSteps = a->commandPool->ToUndoCommandCount();

    // The finger goes down on the first page and begins the element there.
    d.Down(0, {20, 60});
    d.Frame();
    if (c.kind != Kind::tap) d.Move(0, {40, 80});
    d.Frame();
    d.Frame();
    ASSERT_FALSE(a->elements.empty());
    const engine::ObjectRef element = a->elements.back();

    ASSERT_TRUE(d.Call(c.turn));
    d.Frame(2);
    PageObj* b = Inside(p).ctx.currentPage;
    ASSERT_NE(b, a);
    const int bOrder = b->sortingOrder;
    const int bSteps = b->commandPool->ToUndoCommandCount();
    if (c.kind != Kind::tap)
      for (Vec2 at : {Vec2{60, 100}, Vec2{80, 120}, Vec2{100, 140}}) d.Move(0, at), d.Frame();
    d.Up(0);
    d.Frame(2);

    EXPECT_EQ(Inside(p).ctx.currentPage, b);
    EXPECT_EQ(b->sortingOrder, bOrder);
    EXPECT_EQ(b->commandPool->ToUndoCommandCount(), bSteps);
    EXPECT_TRUE(b->elements.empty());
    ExpectNoDestroyedElements(*b);
    EXPECT_EQ(a->sortingOrder, aOrder + OrdersOf(c.kind));
    EXPECT_TRUE(Lists(a->elements, element));
    EXPECT_TRUE(Lists(a->layers[0].elements, element));
    EXPECT_EQ(a->commandPool->ToUndoCommandCount(), aSteps + 1);

    // Back on the page it was drawn on, the element is there and undo takes it.
    if (back)
      p.OnBtnNextClick();
    else
      p.OnBtnPreviousClick();
    d.Frame(2);
    ASSERT_EQ(Inside(p).ctx.currentPage, a);
    const Vec2 ink = c.kind == Kind::rectangle ? Vec2{60, 140}
                     : c.kind == Kind::tap     ? Vec2{20, 60}
                                               : Vec2{60, 100};
    EXPECT_EQ(ed.LayerPixel(0, int(ink.x), int(ink.y)).a, 255);
    p.OnBtnUndoClick();
    d.Frame();
    EXPECT_FALSE(element->activeSelf());
    EXPECT_FALSE(Lists(a->elements, element));
    EXPECT_EQ(a->commandPool->ToRedoCommandCount(), 1);
    EXPECT_EQ(ed.LayerPixel(0, int(ink.x), int(ink.y)).a, 0);
  }
}

}  // namespace
}  // namespace pomelu
