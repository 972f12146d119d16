// The canvas controller's gate through the real frame loop, for every canvas tool: one finger, a
// second finger in the middle of a gesture, two fingers together, a press on the bottom bar, a
// press that slides from the bar onto the canvas, and a picture handle held or used. Then what
// leaving a tool in the middle of its gesture leaves behind, and the history keys mid-gesture.
#include "model/canvas_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

#include "app/test_support.h"
#include "model/page_history.h"

namespace pomelu {
namespace {

using engine::Vec2;
using testing::Editor;

struct Tool {
  const char* name;
  std::function<void(Editor&)> choose;
  State state;
};

void Call(Editor& ed, const char* op) {
  ASSERT_TRUE(ed.driver->Call(op)) << op;
}

// The columns of the expected outcomes below, in this order.
const Tool kTools[] = {
    {"pen", [](Editor&) {}, State::stop},
    {"eraser", [](Editor& ed) { Call(ed, "OnBtnEraseClick"); }, State::stop},
    {"line", [](Editor& ed) { Call(ed, "OnBtnDrawStraightLineClick"); }, State::drawStraightLine},
    {"rectangle", [](Editor& ed) { Call(ed, "OnBtnDrawRectangleClick"); }, State::drawRectangle},
    {"circle", [](Editor& ed) { Call(ed, "OnBtnDrawCircleClick"); }, State::drawCircle},
    {"bucket", [](Editor& ed) { ASSERT_TRUE(ed.driver->Tap("Btn_PaintBucket")); },
     State::paintBucket},
    {"selection", [](Editor& ed) { ASSERT_TRUE(ed.driver->Tap("Btn_Select")); }, State::select},
};

// Frames of a gesture, noting whether the canvas gesture ran in any of them.
struct Frames {
  explicit Frames(Editor& ed) : ed(ed), d(*ed.driver) {}
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      d.Frame();
      pinched = pinched || ed.state() == State::canvasOp;
    }
  }
  // One finger from `a` to `b` in `steps` moves, then lifted.
  void Drag(Vec2 a, Vec2 b, int steps) {
    d.Down(0, a);
    Step();
    for (int i = 1; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      d.Move(0, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
      Step();
    }
    d.Up(0);
    Step(2);
  }
  Editor& ed;
  engine::HeadlessDriver& d;
  bool pinched = false;
};

// On the 120 × 240 screen the bottom bar is the lowest 19 pixels: (113, 8) is on its last button
// and (87, 8) on another one, so a press there and a lift here click nothing.
constexpr Vec2 kOnBar{113, 8}, kOnBarToo{87, 8};

void HoldHandle(Editor& ed) {
  selection::DragParames d;
  d.isPressed = true;
  ed.painter().SetIsDraging(d);
}

struct Gesture {
  const char* name;
  // One letter per tool of kTools: M it left its element (a stroke, a shape, a fill) or an open
  // selection, P the canvas gesture took over on the way, . neither.
  const char* expected;
  std::function<void(Frames&)> run;
  bool pressGoesToTheInterface;
};

// The pen starts on the first move, so a finger that comes off the bar draws from there on, and
// a second finger discards the stroke only once it moves; a shape starts where the finger goes
// down and goes as a second finger lands; the bucket fills at the press, so a later second finger
// finds the finger taken; the selection keeps its first finger and never zooms (two fingers that
// land together are a tap of the first).
const Gesture kGestures[] = {
    // The letters: pen, eraser, line, rectangle, circle, bucket, selection.
    {"one finger", "MMMMMMM",
     [](Frames& r) {
       r.Drag({30, 80}, {90, 160}, 8);
     },
     false},
    {"a second finger midway", "PPPPPMM",
     [](Frames& r) {
       r.d.Down(0, {30, 80});
       r.Step();
       r.d.Move(0, {40, 90});
       r.Step();
       r.d.Move(0, {50, 100});
       r.Step();
       r.d.Down(1, {90, 180});  // lands and rests for a frame
       r.Step();
       r.d.Move(1, {95, 190});
       r.d.Move(0, {60, 110});
       r.Step();
       r.d.Move(1, {100, 200});
       r.d.Move(0, {70, 120});
       r.Step();
       r.d.Up(0);
       r.d.Up(1);
       r.Step(2);
     },
     false},
    {"two fingers together", "PPPPPP.",
     [](Frames& r) {
       r.d.Down(0, {40, 100});
       r.d.Down(1, {80, 160});
       r.Step();
       r.d.Move(0, {35, 95});
       r.d.Move(1, {90, 170});
       r.Step(2);
       r.d.Up(0);
       r.d.Up(1);
       r.Step(2);
     },
     false},
    {"a press on the bar", ".......", [](Frames& r) { r.Drag(kOnBar, kOnBarToo, 4); }, true},
    {"a press on the bar that slides onto the canvas", "MM.....",
     [](Frames& r) {
       r.Drag(kOnBar, {60, 150}, 6);
     },
     true},
    {"a handle held", ".......",
     [](Frames& r) {
       HoldHandle(r.ed);
       r.Drag({30, 80}, {90, 160}, 8);
     },
     true},
    {"a handle used, the selection not yet closed", ".......",
     [](Frames& r) {
       HoldHandle(r.ed);
       r.ed.painter().SetIsDraging({});  // let go
       r.Drag({30, 80}, {90, 160}, 8);
     },
     true},
};

TEST(CanvasController, TheGateForEveryToolAndGesture) {
  for (const Gesture& g : kGestures)
    for (size_t k = 0; k < std::size(kTools); ++k) {
      const Tool& tool = kTools[k];
      SCOPED_TRACE(std::string(tool.name) + ", " + g.name);
      ASSERT_EQ(std::strlen(g.expected), std::size(kTools));
      const bool made = g.expected[k] == 'M', pinched = g.expected[k] == 'P';
      Editor ed;
      tool.choose(ed);
      ASSERT_EQ(ed.state(), tool.state);
      Painter& p = ed.painter();
      Frames run(ed);
      g.run(run);
      if (Inside(p).bucket.Busy()) {  // a fill lands in the frame after its workers end
        Inside(p).bucket.kernel.Join();
        ed.driver->Frame();
      }
      EXPECT_EQ(run.pinched, pinched);
      EXPECT_EQ(ed.state(), tool.state);  // every gesture gives the tool back
      EXPECT_FALSE(Inside(p).canvas.InGesture());
      const PageObj& page = ed.page();
      if (tool.state == State::select) {
        EXPECT_EQ(Inside(p).select.isSelected, made);
        EXPECT_EQ(page.elements.size(), made ? 1u : 0u);  // the open selection
        EXPECT_EQ(page.commandPool->ToUndoCommandCount(), 0);
      } else {
        EXPECT_EQ(page.elements.size(), made ? 1u : 0u);
        EXPECT_EQ(page.commandPool->ToUndoCommandCount(), made ? 1 : 0);
      }
      // A press that went to the interface is marked until its finger lifts or draws.
      EXPECT_FALSE(Inside(p).ctx.isTouchUI);
      if (g.pressGoesToTheInterface && !made) {
        EXPECT_EQ(Inside(p).ctx.debugText, "uitouch");
      }
    }
}

TEST(CanvasController, APressOnTheInterfaceIsMarkedWhileItsFingerIsDown) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Editor ed;
    tool.choose(ed);
    ed.driver->Down(0, kOnBar);
    ed.driver->Frame();
    EXPECT_TRUE(Inside(ed).ctx.isTouchUI);
    EXPECT_EQ(Inside(ed).ctx.debugText, "uitouchdown");
    ed.driver->Up(0);
    ed.driver->Frame();
    EXPECT_FALSE(Inside(ed).ctx.isTouchUI);
  }
}

TEST(CanvasController, LeavingAToolMidGestureLeavesNothingHalfMade) {
  struct Case {
    const Tool* tool;
    const char* how;
    std::function<void(Editor&)> leave;
  } const cases[] = {
      // A second finger taps the bucket's button while the first one is still drawing.
      {&kTools[0], "a tap of a second finger",
       [](Editor& ed) { ASSERT_TRUE(ed.driver->Tap("Btn_PaintBucket")); }},
      {&kTools[3], "by name", [](Editor& ed) { Call(ed, "OnBtnPaintBucketClick"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool->name) + ", " + c.how);
    Editor ed;
    c.tool->choose(ed);
    auto& d = *ed.driver;
    d.Down(0, {30, 80});
    d.Frame();
    d.Move(0, {50, 100});
    d.Frame();
    d.Move(0, {70, 120});
    d.Frame();
    ASSERT_EQ(ed.page().elements.size(), 1u);
    c.leave(ed);
    EXPECT_EQ(ed.state(), State::paintBucket);
    d.Move(0, {80, 140});
    d.Frame();
    d.Up(0);
    d.Frame(2);
    EXPECT_TRUE(ed.page().elements.empty());
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
    EXPECT_FALSE(Inside(ed).bucket.Busy());  // the finger was not the bucket's: no fill

    // The history is whole: a later stroke is one step, and undo takes exactly it.
    ed.painter().OnBtnEraseClick();
    ASSERT_EQ(ed.state(), State::stop);
    d.Drag(0, {20, 60}, {100, 60}, 8);
    ASSERT_EQ(ed.page().elements.size(), 1u);
    ed.painter().OnBtnUndoClick();
    EXPECT_TRUE(ed.page().elements.empty());
  }
}

TEST(CanvasController, TheHistoryKeysWaitForAStrokeOrAShapeButNotForADrag) {
  struct Case {
    const Tool* tool;
    bool undoneMidGesture;
  } const cases[] = {{&kTools[0], false}, {&kTools[3], false}, {&kTools[6], true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool->name);
    Editor ed;
    testing::AddStroke(ed, {10, 200}, {110, 200});
    AddAddLineCommand(ed.engine->scene(), ed.page());
    c.tool->choose(ed);
    auto& d = *ed.driver;
    d.Down(0, {30, 80});
    d.Frame();
    d.Move(0, {60, 120});
    d.Frame();
    ASSERT_TRUE(Inside(ed).canvas.InGesture());
    engine::Input& in = ed.engine->input();
    in.SetModifiers(true, false);
    in.FeedKey(engine::Key::Z, true);
    d.Frame();
    in.FeedKey(engine::Key::Z, false);
    in.SetModifiers(false, false);
    d.Frame();
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), c.undoneMidGesture ? 0 : 1);
    d.Up(0);
    d.Frame(2);
  }
}

}  // namespace
}  // namespace pomelu
