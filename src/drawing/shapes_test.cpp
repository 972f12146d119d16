// Shape tools through the real frame loop on a small headless screen: geometry from either drag
// direction, one history step per shape, cancelling by more fingers, lifts anywhere, the pen.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/test_support.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

using engine::Color32;
using engine::PolylineRenderer;
using engine::Vec2;
using engine::Vec3;
using testing::Editor;

constexpr Color32 kPen{26, 26, 31, 255};  // the start-up pen colour of the scene
// The page's first drawing-order number. Tests measure from it, so their checks count the numbers
// a shape spends or gives back.
constexpr int kFirstOrder = PageObj::kFirstSortingOrder;

// One row per shape tool, so the same check can loop over several. `button` is the handler name
// passed to the driver's `Call`, and `state` is what the editor must be in once that call returns.
struct Tool {
  const char* button;
  State state;
  int renderers;  // polylines per element
  int positions;  // positions of each polyline
};
const Tool kLine{"OnBtnDrawStraightLineClick", State::drawStraightLine, 1, 2};
const Tool kRectangle{"OnBtnDrawRectangleClick", State::drawRectangle, 4, 2};
// An ellipse is one polyline of 50 steps round plus two repeated points, hence 52 positions.
const Tool kCircle{"OnBtnDrawCircleClick", State::drawCircle, 1, 52};

// The polylines of an element: the element itself, or the rectangle's four sides in the order
// top, right, bottom, left.
std::vector<PolylineRenderer*> Polylines(engine::SceneObject* element) {
  // An element with its own polyline is a line or an ellipse. Otherwise the children are read, and
  // each must carry a polyline because callers use the pointers unchecked. The pointers are
  // borrowed from the element and must not outlive it.
  if (auto* lr = element->GetComponent<PolylineRenderer>()) return {lr};
  std::vector<PolylineRenderer*> out;
  for (auto* c : element->children()) out.push_back(c->GetComponent<PolylineRenderer>());
  return out;
}

// Copies the points out, so the result can be compared after the shape has changed or its editor
// is gone.
std::vector<std::vector<Vec3>> PositionsOf(engine::SceneObject* element) {
  std::vector<std::vector<Vec3>> out;
  for (auto* lr : Polylines(element)) out.push_back(lr->positions());
  return out;
}

// Expected points go through the editor's own canvas camera at depth 1, so the tests hold no world
// numbers that depend on screen size or zoom.
Vec3 World(Editor& ed, Vec2 s) {
  return Inside(ed).ctx.canvasCamera->ScreenToWorldPoint({s.x, s.y, 1});
}

// A failed ASSERT returns only from this helper. The calling test carries on, so its later checks
// may fail as well.
void Choose(Editor& ed, const Tool& t) {
  ASSERT_TRUE(ed.driver->Call(t.button));
}

TEST(Shapes, ShapeToolWindowOffersTheToolsAndChoosingOneClosesWindowsAndSavesThePen) {
  Editor ed;
  Painter& p = ed.painter();
  engine::Scene& s = ed.engine->scene();
  engine::SceneObject* shapeWin = s.FindAny("Win_ShapeTool");
  engine::SceneObject* menu = s.FindAny("Win_Menu");
  engine::SceneObject* panel = s.FindAny("Panel_botom_container");
  engine::SceneObject* penColor = s.FindAny("Btn_PenColor");
  engine::SceneObject* eraseSize = s.FindAny("Btn_EraseSize");
  auto* image = s.FindAny("Btn_Erase")->Find("Icon")->GetComponent<engine::Image>();
  // Switched on by hand, so that finding it hidden below proves that choosing a tool closed it.
  panel->SetActive(true);

  ASSERT_TRUE(ed.driver->Call("OnBtnShapeToolClick"));
  EXPECT_TRUE(shapeWin->activeSelf());
  EXPECT_FALSE(menu->activeSelf());
  EXPECT_EQ(ed.state(), State::stop);

  // A colour unlike the start-up pen, so the match with `line_color_old` below shows that the
  // current colour was saved and not some default.
  Inside(p).pen.line_color = {0, 1, 0, 1};
  ASSERT_TRUE(ed.driver->Call("OnBtnDrawRectangleClick"));
  EXPECT_EQ(ed.state(), State::drawRectangle);
  ed.driver->Frame();  // the interface follows the tool at the end of the frame
  EXPECT_FALSE(shapeWin->activeSelf());
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(penColor->activeSelf());
  EXPECT_FALSE(eraseSize->activeSelf());
  EXPECT_EQ(image->resourcePath(), "Img/UI/paint");
  EXPECT_TRUE(Inside(p).pen.erase_flag);
  EXPECT_EQ(Inside(p).pen.line_color_old, (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(Inside(p).pen.line_color, (engine::Color{0, 1, 0, 1}));  // shapes take the pen as it is
}

// The same box is dragged from one corner and then from the opposite one. Each drag gets a fresh
// editor, so nothing left by the first can affect the second.
TEST(Shapes, EitherDragDirectionGivesTheSameRectangleAndEllipse) {
  for (const Tool* t : {&kRectangle, &kCircle}) {
    SCOPED_TRACE(t->button);
    // Declared outside the loop because the editors die with each pass while the copied points are
    // compared after it.
    std::vector<std::vector<Vec3>> shapes[2];
    const Vec2 corners[2][2] = {{{30, 170}, {90, 70}}, {{90, 70}, {30, 170}}};
    for (int k = 0; k < 2; ++k) {
      Editor ed;
      Choose(ed, *t);
      ed.driver->Drag(0, corners[k][0], corners[k][1], 10);
      EXPECT_EQ(ed.state(), t->state);  // the tool stays chosen
      ASSERT_EQ(ed.page().elements.size(), 1u);
      shapes[k] = PositionsOf(ed.page().elements[0].get());
      ASSERT_EQ(int(shapes[k].size()), t->renderers);
      for (auto& p : shapes[k]) EXPECT_EQ(int(p.size()), t->positions);
    }
    // Compared exactly, including the order of sides and points: a shape that only looks the same
    // but starts at another corner fails.
    EXPECT_EQ(shapes[0], shapes[1]);
  }
}

TEST(Shapes, RectangleIsAClosedOutlineWithSquareCornersOnTheLayer) {
  Editor ed;
  Choose(ed, kRectangle);
  ed.driver->Drag(0, {90, 170}, {30, 70}, 10);
  auto sides = PositionsOf(ed.page().elements[0].get());
  ASSERT_EQ(sides.size(), 4u);
  // P takes the smaller screen x and y and Q the larger, though the drag ran from Q to P. Screen y
  // grows upward here, so the side called top, at P.y, is the one nearer the bottom bar.
  const Vec3 P = World(ed, {30, 70}), Q = World(ed, {90, 170});
  // The upright sides are centred on P.x and Q.x and reach half a width beyond them. Lengthening
  // the sides along x by that half fills the corners, which would otherwise be notched.
  const float half = Inside(ed).pen.line_width / 2;
  const std::vector<std::vector<Vec3>> expected = {
      {{P.x - half, P.y, P.z}, {Q.x + half, P.y, P.z}},  // top: along x, extended
      {{Q.x, P.y, P.z}, {Q.x, Q.y, P.z}},                // right
      {{P.x - half, Q.y, P.z}, {Q.x + half, Q.y, P.z}},  // bottom: along x, extended
      {P, {P.x, Q.y, P.z}},                              // left
  };
  EXPECT_EQ(sides, expected);

  // Each side in the pen colour; inside and outside the outline the layer stays empty.
  for (Vec2 s : {Vec2{60, 70}, Vec2{60, 170}, Vec2{30, 120}, Vec2{90, 120}})
    EXPECT_EQ(ed.LayerPixel(0, int(s.x), int(s.y)), kPen) << s.x << "," << s.y;
  // The centre, two points 6 pixels inside opposite corners, and two points 10 pixels outside the
  // outline. A filled shape or a side that runs on too far would ink one of them.
  for (Vec2 s : {Vec2{60, 120}, Vec2{36, 76}, Vec2{84, 164}, Vec2{60, 60}, Vec2{20, 120}})
    EXPECT_EQ(ed.LayerPixel(0, int(s.x), int(s.y)).a, 0) << s.x << "," << s.y;
}

TEST(Shapes, EllipseRunsCounterclockwiseFromItsLeftmostPointAndCloses) {
  Editor ed;
  Choose(ed, kCircle);
  ed.driver->Drag(0, {30, 70}, {90, 170}, 10);
  auto* lr = Polylines(ed.page().elements[0].get())[0];
  const auto& p = lr->positions();
  ASSERT_EQ(p.size(), 52u);
  const Vec3 P = World(ed, {30, 70}), Q = World(ed, {90, 170});
  const float cy = (P.y + Q.y) / 2;
  EXPECT_NEAR(p[0].x, P.x, 1e-6);
  EXPECT_NEAR(p[0].y, cy, 1e-6);
  EXPECT_NEAR(p[25].x, Q.x, 1e-6);  // half way round: the rightmost point
  EXPECT_LT(p[12].y, cy);           // a quarter from the left, counterclockwise: the bottom
  // Fifty even steps are 7.2 degrees each, so index 12 stands at 86.4 degrees, just short of the
  // lowest point. Hence the looser tolerance than for the leftmost and rightmost points.
  EXPECT_NEAR(p[12].y, P.y, 1e-3);
  EXPECT_EQ(p[50], p[0]);
  // The polyline runs one segment past its closing point, so the start is passed through like any
  // other joint instead of showing two loose ends.
  EXPECT_EQ(p[51], p[1]);
  for (auto& v : p) EXPECT_EQ(v.z, 1);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 0);  // hollow
  EXPECT_EQ(ed.LayerPixel(0, 30, 120), kPen);
  EXPECT_EQ(ed.LayerPixel(0, 60, 170), kPen);
}

// Unlike the box shapes, a line does not sort its ends: position 0 is where the finger pressed and
// position 1 is where it lifted.
TEST(Shapes, StraightLineKeepsItsDirection) {
  for (bool reverse : {false, true}) {
    Editor ed;
    Choose(ed, kLine);
    Vec2 a{30, 70}, b{90, 170};
    if (reverse) std::swap(a, b);
    ed.driver->Drag(0, a, b, 10);
    auto* lr = Polylines(ed.page().elements[0].get())[0];
    EXPECT_EQ(lr->positions(), (std::vector<Vec3>{World(ed, a), World(ed, b)})) << reverse;
    EXPECT_EQ(ed.LayerPixel(0, 60, 120), kPen);
  }
}

TEST(Shapes, RectangleIsOneUndoStepAndTakesFourDrawingOrders) {
  Editor ed;
  Choose(ed, kRectangle);
  ed.driver->Drag(0, {30, 70}, {90, 170}, 10);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  // A plain pointer is enough here, because undo only switches the element off and redo switches
  // the same object on again.
  engine::SceneObject* box = ed.page().elements[0].get();
  EXPECT_EQ(box->parent(), ed.page().page());
  EXPECT_EQ(ed.page().layers[0].elements.size(), 1u);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  auto sides = Polylines(box);
  ASSERT_EQ(sides.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sides[i]->sortingOrder(), kFirstOrder + i);
  EXPECT_EQ(ed.page().sortingOrder, kFirstOrder + 4);
  // Shows there was ink to lose, so the zero count after the undo means something.
  ASSERT_GT(ed.CountInked(0), 0);

  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_FALSE(box->activeSelf());
  EXPECT_EQ(ed.CountInked(0), 0);  // all four sides went at once
  ed.painter().OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_TRUE(box->activeSelf());
  EXPECT_GT(ed.CountInked(0), 0);
}

// The extra fingers only go down and do not move, which is already enough to cancel the shape.
TEST(Shapes, MoreFingersCancelTheShapeInProgress) {
  struct Case {
    int extraFingers;
    State during;  // two fingers hand over to the canvas gesture; three keep the tool
  };
  for (Case c : {Case{1, State::canvasOp}, Case{2, State::drawRectangle}}) {
    SCOPED_TRACE(c.extraFingers);
    Editor ed;
    auto& d = *ed.driver;
    Choose(ed, kRectangle);
    d.Down(0, {30, 70});
    d.Frame();
    d.Move(0, {60, 120});
    d.Frame();
    ASSERT_TRUE(Inside(ed).shapes.draw_hollow_rectangle);
    ASSERT_EQ(ed.page().elements.size(), 1u);
    // A reference that turns false when its object is destroyed; a raw pointer could not be tested
    // after the cancel.
    engine::ObjectRef box = ed.page().elements[0];
    // All extra fingers land within one frame, so the three-finger case goes from one touch
    // straight to three and the tool does not see two in between.
    for (int f = 1; f <= c.extraFingers; ++f) d.Down(f, {80.0f + f, 150});
    d.Frame();
    EXPECT_EQ(ed.state(), c.during);
    EXPECT_FALSE(Inside(ed).shapes.draw_hollow_rectangle);
    EXPECT_FALSE(box);  // destroyed
    EXPECT_TRUE(ed.page().elements.empty());
    EXPECT_TRUE(ed.page().layers[0].elements.empty());
    // The four sides took the first number through the first plus 3, leaving the first plus 4 as
    // next. Giving one back leaves the first plus 3, so a gap stays in the numbering.
    EXPECT_EQ(ed.page().sortingOrder, kFirstOrder + 3);  // one number back, not four
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
    EXPECT_EQ(ed.CountInked(0), 0);
    if (c.during == State::canvasOp) {
      EXPECT_EQ(Inside(ed).ctx.gameState.last_state, State::drawRectangle);
    }

    for (int f = 0; f <= c.extraFingers; ++f) d.Up(f);
    d.Frame(2);
    EXPECT_EQ(ed.state(), State::drawRectangle);
    EXPECT_TRUE(ed.page().elements.empty());  // the lift after a cancel registers nothing
    d.Drag(0, {30, 70}, {90, 170}, 5);        // and the tool draws again
    EXPECT_EQ(ed.page().elements.size(), 1u);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  }
}

TEST(Shapes, TapRegistersAZeroSizeShape) {
  for (const Tool* t : {&kLine, &kRectangle, &kCircle}) {
    SCOPED_TRACE(t->button);
    Editor ed;
    Choose(ed, *t);
    ed.driver->Down(0, {60, 120});
    ed.driver->Frame();
    ed.driver->Up(0);
    ed.driver->Frame(2);
    ASSERT_EQ(ed.page().elements.size(), 1u);
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
    const Vec3 at = World(ed, {60, 120});
    for (auto* lr : Polylines(ed.page().elements[0].get())) {
      ASSERT_EQ(lr->positionCount(), t->positions);
      for (Vec3 v : lr->positions()) {
        // A rectangle's sides along x keep their half-width extension even at zero size, so x may
        // differ from the tapped point by half a pen width. Nothing extends along y, so there the
        // match is tight.
        EXPECT_NEAR(v.x, at.x, Inside(ed).pen.line_width);
        EXPECT_NEAR(v.y, at.y, 1e-6);
      }
    }
  }
}

TEST(Shapes, OnlyTheBeginningNeedsTheFingerOffTheInterface) {
  // y = 5 lies on the bottom bar.
  Editor ed;
  auto& d = *ed.driver;
  Choose(ed, kRectangle);
  d.Drag(0, {60, 5}, {60, 120}, 5);
  EXPECT_TRUE(ed.page().elements.empty());
  // A refused press must not spend a drawing-order number either.
  EXPECT_EQ(ed.page().sortingOrder, kFirstOrder);

  // Begun on the canvas, lifted over the bar: registered once, and it stops following.
  d.Drag(0, {60, 120}, {60, 5}, 5);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  EXPECT_FALSE(Inside(ed).shapes.draw_hollow_rectangle);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  auto before = PositionsOf(ed.page().elements[0].get());
  d.Down(0, {100, 235});  // over the top bar: no new shape, the old one does not move
  d.Frame();
  d.Up(0);
  d.Frame(2);
  EXPECT_EQ(PositionsOf(ed.page().elements[0].get()), before);
  EXPECT_EQ(ed.page().elements.size(), 1u);
}

// The tool changes while the finger is still down. The unfinished rectangle goes without a history
// step, and the lift that follows must not start or register a circle.
TEST(Shapes, ChoosingAnotherToolMidShapeRemovesIt) {
  Editor ed;
  auto& d = *ed.driver;
  Choose(ed, kRectangle);
  d.Down(0, {30, 70});
  d.Frame();
  d.Move(0, {60, 120});
  d.Frame();
  Choose(ed, kCircle);
  d.Up(0);
  d.Frame(2);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
  EXPECT_FALSE(Inside(ed).shapes.draw_hollow_rectangle);
  EXPECT_FALSE(Inside(ed).shapes.draw_Circle);
}

TEST(Shapes, ShapeDrawnWithTheEraserOnTakesTheEraserPenAndTheModeButtonRestoresThePen) {
  Editor ed;
  Painter& p = ed.painter();
  const engine::Color pen = Inside(p).pen.line_color;
  const float penWidth = Inside(p).pen.line_width;
  // Red differs from the pen, so the checks can tell which colour the sides took, and a
  // transparent pixel shows that they erase and do not paint red.
  Inside(p).pen.eraser_color = {1, 0, 0, 1};
  ed.driver->Drag(0, {60, 50}, {60, 90}, 4);  // something for the rectangle's side to erase
  p.OnBtnEraseClick();
  Choose(ed, kRectangle);
  EXPECT_TRUE(Inside(p).pen.erase_flag);
  ed.driver->Drag(0, {30, 70}, {90, 170}, 5);
  // Element 0 is the freehand stroke; the rectangle is element 1.
  for (auto* lr : Polylines(ed.page().elements[1].get())) {
    EXPECT_EQ(lr->startColor(), Inside(p).pen.eraser_color);
    EXPECT_EQ(lr->endWidth(), Inside(p).pen.eraser_width);
    EXPECT_TRUE(lr->erases);
  }
  // The stroke runs along x = 60 from y = 50 to 90 and the rectangle's side crosses it at y = 70.
  // The crossing is cleared, while y = 55, 15 pixels away, keeps its ink.
  EXPECT_EQ(ed.LayerPixel(0, 60, 70), (Color32{0, 0, 0, 0}));
  EXPECT_EQ(ed.LayerPixel(0, 60, 55).a, 255);

  p.OnBtnEraseClick();
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_FALSE(Inside(p).pen.erase_flag);
  EXPECT_EQ(Inside(p).pen.line_color, pen);
  EXPECT_EQ(Inside(p).pen.line_width, penWidth);
}

// Choosing the shape tool saves the pen colour, and the eraser button brings that saved colour
// back, dropping the blue picked in between.
TEST(Shapes, ColourChosenInAShapeToolDoesNotCarryOverToThePen) {
  Editor ed;
  Painter& p = ed.painter();
  const engine::Color pen = Inside(p).pen.line_color;
  Choose(ed, kLine);
  p.SetCurrentColor({0, 0, 255, 255});
  ed.driver->Drag(0, {30, 70}, {90, 170}, 5);
  // The colour is set in bytes but the renderer reports fractions, so 255 reads back as 1.
  EXPECT_EQ(Polylines(ed.page().elements[0].get())[0]->startColor(), (engine::Color{0, 0, 1, 1}));
  p.OnBtnEraseClick();
  EXPECT_EQ(Inside(p).pen.line_color, pen);
}

TEST(Shapes, HeadlessScriptDrawsEachShape) {
  Editor ed;
  std::ostringstream err;
  // Each drag line gives the finger, the start, the end and the number of frames, like the
  // driver's `Drag`. The final undo takes back the straight line, so two of the three shapes stay
  // on the page.
  int rc = ed.driver->RunScript(
      "call OnBtnDrawRectangleClick\n"
      "drag 0 20 40 60 100 8\n"
      "call OnBtnDrawCircleClick\n"
      "drag 0 70 120 110 200 8\n"
      "call OnBtnDrawStraightLineClick\n"
      "drag 0 10 210 110 30 8\n"
      "call OnBtnUndoClick\n"
      "frame\n",
      err);
  ASSERT_EQ(rc, 0) << err.str();
  EXPECT_EQ(ed.state(), State::drawStraightLine);
  ASSERT_EQ(ed.page().elements.size(), 2u);
  EXPECT_EQ(Polylines(ed.page().elements[0].get()).size(), 4u);
  EXPECT_EQ(Polylines(ed.page().elements[1].get())[0]->positionCount(), 52);
  // The undone line is kept here and no longer counts among the page's elements.
  EXPECT_EQ(ed.page().lines_undo.size(), 1u);
  EXPECT_EQ(ed.LayerPixel(0, 40, 40), kPen);  // the rectangle's lower side
  EXPECT_EQ(ed.LayerPixel(0, 40, 70).a, 0);   // its inside
}

}  // namespace
}  // namespace pomelu
