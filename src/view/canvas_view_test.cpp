// Two-finger zoom and pan of the canvas, and the wheel and drag of the desktop. The expected
// views are worked out here from the fingers fed, the headless frame of 0.01 s and the view's
// factors, so that every amount is checked, not only its direction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

// The fixed frame of the headless driver, seconds.
constexpr double kDt = 0.01;
// The view's factors as the scene sets them.
constexpr double kDistanceFactor = 5;
constexpr double kMoveFactor = 0.001;
constexpr double kScaleMoveFixedFactor = 0.045;
constexpr double kMinDistance = 5, kMaxDistance = 100;
// The centre of the 120 × 240 test screen.
constexpr double kCenterX = 60, kCenterY = 120;
constexpr double kScreenHeight = 240;

constexpr double kPi = 3.14159265358979323846;

// Pixels per world unit of a camera at depth 1 with a field of view of `fov` degrees.
double PixelsPerUnitAt(double fov) {
  return kScreenHeight / (2 * std::tan(fov * kPi / 360));
}

double Distance(engine::Vec2 a, engine::Vec2 b) {
  return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// The view the formulas give, in double precision.
struct ExpectedView {
  double distance = 60, x = 0, y = 0;

  // A zoom step: `touchDistance` is this frame's change of the distance between the fingers,
  // `first` where the first finger is now.
  void Zoom(double touchDistance, engine::Vec2 first) {
    distance =
        std::clamp(distance - touchDistance * kDistanceFactor * kDt, kMinDistance, kMaxDistance);
    if (kMinDistance < distance && distance < kMaxDistance) {
      const double k = (1.0 / 1000) * (touchDistance * kScaleMoveFixedFactor * kDt);
      x -= (kCenterX - first.x) * k;
      y -= (kCenterY - first.y) * k;
    }
  }
  // A pan step by this frame's move of the first finger.
  void Pan(engine::Vec2 delta1) {
    const double k = distance * kMoveFactor * kDt;
    x -= delta1.x * k;
    y -= delta1.y * k;
  }
};

void ExpectView(Painter& p, const ExpectedView& want) {
  EXPECT_NEAR(Inside(p).view.distance, want.distance, 1e-4);
  EXPECT_NEAR(Inside(p).view.cameraPosition.x, want.x, 1e-7);
  EXPECT_NEAR(Inside(p).view.cameraPosition.y, want.y, 1e-7);
}

// Two fingers go down at a and b and enter the canvas gesture.
void TwoDown(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  ed.driver->Down(0, a);
  ed.driver->Down(1, b);
  ed.driver->Frame();
  ASSERT_EQ(ed.state(), State::canvasOp);
  ed.driver->Frame();  // standing fingers: the gesture waits for a move
}

void TwoMove(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  ed.driver->Move(0, a);
  ed.driver->Move(1, b);
  ed.driver->Frame();
}

void TwoUp(Editor& ed) {
  ed.driver->Up(0);
  ed.driver->Up(1);
  ed.driver->Frame(2);
}

// Two fingers go down at `a` and `b`, then every frame the first moves by `da` and the second by
// `db`. `acts` has one letter per frame for what the view does in it: '.' nothing, 'z' a zoom,
// 'p' a pan. The first moved frame takes the positions afresh and never acts.
struct GestureCase {
  const char* name;
  engine::Vec2 a, b, da, db;
  std::string acts;
  float startDistance = 60;
};

const GestureCase kGestures[] = {
    {"a spread past the threshold zooms in toward the first finger",
     {30, 100},
     {90, 100},
     {-10, 0},
     {10, 0},
     ".zz"},
    {"the first move only takes the positions, however far it goes",
     {40, 100},
     {80, 100},
     {-30, 0},
     {30, 0},
     "."},
    {"small spreads add up past the threshold; the zoom takes the last frame's change",
     {40, 100},
     {80, 100},
     {-2, 0},
     {2, 0},
     "...z..z"},
    {"a pinch zooms out once it is strictly past the threshold",
     {20, 100},
     {100, 100},
     {5, 0},
     {-5, 0},
     "..z.z"},
    {"a diagonal pinch shifts toward the first finger on both axes",
     {40, 90},
     {80, 150},
     {-3, -4},
     {3, 4},
     "..z.z"},
    {"one finger standing and the other moving away zooms about the standing one",
     {30, 100},
     {60, 100},
     {0, 0},
     {6, 0},
     "..z.z"},
    {"fingers moving together pan by the first finger's move once both went past the threshold",
     {40, 100},
     {80, 100},
     {3, 4},
     {3, 4},
     "..ppp"},
    {"fingers spreading the same way never zoom; they pan once the slower one went far enough",
     {10, 100},
     {20, 100},
     {1, 0},
     {11, 0},
     "......pp"},
    {"near the narrowest field of view a spread still shifts the view",
     {30, 100},
     {90, 100},
     {-10, 0},
     {10, 0},
     ".z",
     6.5f},
    {"at the narrowest field of view a spread stops at the limit and shifts nothing",
     {30, 100},
     {90, 100},
     {-10, 0},
     {10, 0},
     ".zz",
     5.5f},
    {"at the widest field of view a pinch stops at the limit and shifts nothing",
     {20, 100},
     {100, 100},
     {10, 0},
     {-10, 0},
     ".zz",
     99.5f},
};

TEST(CanvasView, TwoFingerGesturesZoomAndPanByTheirAmounts) {
  for (const GestureCase& c : kGestures) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    Inside(p).view.distance = c.startDistance;
    ExpectedView want{c.startDistance};
    TwoDown(ed, c.a, c.b);
    engine::Vec2 a = c.a, b = c.b;
    for (size_t i = 0; i < c.acts.size(); ++i) {
      SCOPED_TRACE("moved frame " + std::to_string(i + 1));
      const engine::Vec2 a2 = a + c.da, b2 = b + c.db;
      TwoMove(ed, a2, b2);
      if (c.acts[i] == 'z') want.Zoom(Distance(a2, b2) - Distance(a, b), a2);
      if (c.acts[i] == 'p') want.Pan(a2 - a);
      ExpectView(p, want);
      a = a2, b = b2;
    }
    ed.driver->Frame(3);  // standing fingers change nothing
    ExpectView(p, want);
    TwoUp(ed);
    EXPECT_EQ(ed.state(), State::stop);
  }
}

TEST(CanvasView, EveryCameraIsPlacedFromTheViewAfterTheFrame) {
  Editor ed;
  Painter& p = ed.painter();
  Inside(p).view.distance = 42;
  Inside(p).view.cameraPosition = {0.25f, -0.5f};
  ed.driver->Frame();
  EXPECT_FLOAT_EQ(Inside(p).ctx.canvasCamera->fieldOfView(), 42);
  EXPECT_EQ(Inside(p).ctx.canvasCamera->gameObject().position(), (engine::Vec3{0.25f, -0.5f, 0}));
  // Cameras 2k and 2k+1 see layer k of the current and of the previous page.
  const engine::Vec3 place[] = {
      {1000.25f, -0.5f, 0}, {2000.25f, -0.5f, 0}, {1000.25f, -1000.5f, 0}, {2000.25f, -1000.5f, 0}};
  ASSERT_EQ(Inside(p).ctx.cameraList.size(), std::size(place));
  for (size_t i = 0; i < std::size(place); ++i) {
    SCOPED_TRACE("camera " + std::to_string(i));
    EXPECT_FLOAT_EQ(Inside(p).ctx.cameraList[i]->fieldOfView(), 42);
    EXPECT_EQ(Inside(p).ctx.cameraList[i]->gameObject().position(), place[i]);
  }
}

// One two-finger gesture about the point (60, 100): the fingers start `from` pixels apart and
// end `to` apart, in steps of 20 pixels of distance.
void Gesture(Editor& ed, float from, float to) {
  auto at = [](float d) {
    return std::pair<engine::Vec2, engine::Vec2>{{60 - d / 2, 100}, {60 + d / 2, 100}};
  };
  TwoDown(ed, at(from).first, at(from).second);
  float step = to > from ? 20 : -20;
  for (float d = from; (step > 0 ? d < to : d > to);) {
    d += step;
    TwoMove(ed, at(d).first, at(d).second);
  }
  TwoUp(ed);
}

TEST(CanvasView, GesturesAfterGesturesStopAtTheLimits) {
  Editor ed;
  Painter& p = ed.painter();
  for (int i = 0; i < 60 && Inside(p).view.distance > Inside(p).view.minDistance; ++i)
    Gesture(ed, 20, 120);
  EXPECT_FLOAT_EQ(Inside(p).view.distance, Inside(p).view.minDistance);
  engine::Vec2 atLimit = Inside(p).view.cameraPosition;  // spreading further at the limit: no shift
  Gesture(ed, 20, 120);
  EXPECT_FLOAT_EQ(Inside(p).view.distance, Inside(p).view.minDistance);
  EXPECT_EQ(Inside(p).view.cameraPosition, atLimit);

  for (int i = 0; i < 60 && Inside(p).view.distance < Inside(p).view.maxDistance; ++i)
    Gesture(ed, 120, 20);
  EXPECT_FLOAT_EQ(Inside(p).view.distance, Inside(p).view.maxDistance);
}

TEST(CanvasView, AShapeToolHandsOverToTheGestureAndGetsItBackWhenBothFingersLift) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnDrawRectangleClick();
  ed.driver->Frame();
  TwoDown(ed, {40, 100}, {80, 100});
  EXPECT_TRUE(ed.page().elements.empty());  // the two fingers began no rectangle
  ExpectedView want;
  for (int i = 1; i <= 5; ++i) {
    TwoMove(ed, {40.0f + 4 * i, 100}, {80.0f + 4 * i, 100});
    // The first moved frame takes the positions; both fingers have gone past the threshold of
    // 5 pixels in the third.
    if (i >= 3) want.Pan({4, 0});
  }
  ExpectView(p, want);
  ed.driver->Up(1);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::canvasOp);  // one finger left: the gesture pauses
  ExpectView(p, want);
  ed.driver->Up(0);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::drawRectangle);
}

TEST(CanvasView, ResetAndTheRedrawnViewAfterTheGestureRests) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  ASSERT_EQ(ed.LayerPixel(0, 60, 120).a, 255);
  Inside(p).view.cameraPosition = {0, 0.2f};  // the drawing moves down on screen
  ed.driver->Frame(12);                       // long enough for the views to be drawn anew
  double px = 0.2 * Inside(p).ctx.canvasCamera->PixelsPerUnit(1);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 0);
  EXPECT_EQ(ed.LayerPixel(0, 60, int(120 - px)).a, 255);
  // Strokes drawn while moved land under the finger.
  ed.driver->Drag(0, {20, 160}, {100, 160}, 8);
  ed.driver->Frame(12);
  EXPECT_EQ(ed.LayerPixel(0, 60, 160).a, 255);
  p.ResetScaleAndMove();
  ed.driver->Frame(12);
  EXPECT_FLOAT_EQ(Inside(p).ctx.canvasCamera->fieldOfView(), 60);
  EXPECT_EQ(Inside(p).ctx.canvasCamera->gameObject().position(), (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, int(160 + px)).a, 255);
}

TEST(CanvasView, WheelZoomsAboutThePointerWithinTheLimits) {
  Editor ed;
  Painter& p = ed.painter();
  engine::Input& in = ed.engine->input();
  ExpectedView want;
  // Zooming from `fov` to `fov2` about the screen point (sx, sy) moves the camera so that the
  // world point under it stays.
  auto zoomAbout = [&](double sx, double sy, double fov2) {
    const double k = 1 / PixelsPerUnitAt(want.distance) - 1 / PixelsPerUnitAt(fov2);
    want.x += (sx - kCenterX) * k;
    want.y += (sy - kCenterY) * k;
    want.distance = fov2;
  };
  struct Notch {
    engine::Vec2 at;
    float wheel;
    double fov;  // the field of view it leads to
  };
  const Notch notches[] = {
      {{30, 150}, 3, 60 * std::pow(0.9, 3)},       // each notch narrows the view by a tenth
      {{100, 40}, -2, 60 * std::pow(0.9, 3 - 2)},  // and widens it back
      {{30, 150}, 60, kMinDistance},               // up to the limits
      {{90, 200}, -60, kMaxDistance},
  };
  for (const Notch& n : notches) {
    SCOPED_TRACE("wheel " + std::to_string(n.wheel));
    in.FeedMouseMove(n.at);
    ed.driver->Frame();
    const engine::Vec3 before = Inside(p).ctx.canvasCamera->ScreenToWorldPoint({n.at.x, n.at.y, 1});
    in.FeedMouseWheel(n.wheel);
    ed.driver->Frame();
    zoomAbout(n.at.x, n.at.y, n.fov);
    EXPECT_NEAR(Inside(p).view.distance, want.distance, 1e-4);
    EXPECT_NEAR(Inside(p).view.cameraPosition.x, want.x, 1e-6);
    EXPECT_NEAR(Inside(p).view.cameraPosition.y, want.y, 1e-6);
    const engine::Vec3 after = Inside(p).ctx.canvasCamera->ScreenToWorldPoint({n.at.x, n.at.y, 1});
    EXPECT_NEAR(after.x, before.x, 1e-5);  // the point under the pointer stays there
    EXPECT_NEAR(after.y, before.y, 1e-5);
  }
}

TEST(CanvasView, RightOrMiddleDragPansByThePixelsMovedAndNeverDraws) {
  for (int button : {1, 2}) {
    SCOPED_TRACE("button " + std::to_string(button));
    Editor ed;
    Painter& p = ed.painter();
    engine::Input& in = ed.engine->input();
    Inside(p).view.distance = 30;
    const double ppu = PixelsPerUnitAt(30);
    in.FeedMouseMove({30, 150});
    ed.driver->Frame();
    // The press comes with a jump of the pointer: the drag starts where the press is.
    in.FeedMouseButton(button, true);
    in.FeedMouseMove({50, 150});
    ed.driver->Frame();
    EXPECT_EQ(Inside(p).view.cameraPosition, (engine::Vec2{0, 0}));
    in.FeedMouseMove({60, 144});
    ed.driver->Frame();
    in.FeedMouseMove({64, 160});
    ed.driver->Frame();
    const double x = -(14 / ppu), y = -(10 / ppu);  // (50, 150) to (64, 160)
    EXPECT_NEAR(Inside(p).view.cameraPosition.x, x, 1e-6);
    EXPECT_NEAR(Inside(p).view.cameraPosition.y, y, 1e-6);
    in.FeedMouseButton(button, false);
    ed.driver->Frame();
    in.FeedMouseMove({10, 10});  // released: the pointer moves freely
    ed.driver->Frame();
    EXPECT_NEAR(Inside(p).view.cameraPosition.x, x, 1e-6);
    EXPECT_NEAR(Inside(p).view.cameraPosition.y, y, 1e-6);
    EXPECT_EQ(ed.state(), State::stop);
    EXPECT_TRUE(ed.page().elements.empty());
  }
}

}  // namespace
}  // namespace pomelu

namespace pomelu {
namespace {

// Zoomed out, the white page shows its edge: light grey around it and a darker border; back at
// the start-up view the paper is plain white again.
TEST(CanvasView, ZoomedOutThePageEdgeShows) {
  Editor ed;
  engine::Input& in = ed.engine->input();
  auto at = [&](int x, int y) { return ed.driver->ScreenPixels()[size_t(y) * 120 + size_t(x)]; };
  const engine::Color32 white{255, 255, 255, 255};
  EXPECT_EQ(at(3, 120), white);
  in.FeedMouseMove({60, 120});
  ed.driver->Frame();
  in.FeedMouseWheel(-3);  // the view widens: the page is about 80 pixels wide
  ed.driver->Frame(2);
  const engine::Box page = ed.painter().pageView().screenRect();
  ASSERT_GT(page.x0, 10);
  EXPECT_EQ(at(60, 120), white);
  const engine::Color32 outside = at(int(page.x0) - 6, 120);
  EXPECT_LT(outside.r, 235);
  EXPECT_GT(outside.r, 200);
  const engine::Color32 edge = at(int(std::floor(page.x0)) - 1, 120);
  EXPECT_LT(edge.r, outside.r);  // the border is darker than the grey around it
  in.FeedMouseWheel(3);
  ed.driver->Frame(2);
  EXPECT_EQ(at(3, 120), white);
}

}  // namespace
}  // namespace pomelu
