// Two-finger zoom and pan of the canvas, and the wheel and drag of the desktop.
#include <gtest/gtest.h>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

// Two fingers go down at a and b and enter the canvas gesture.
void TwoDown(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  ed.driver->Down(0, a);
  ed.driver->Down(1, b);
  ed.driver->Frame();
  ASSERT_EQ(ed.state(), State::canvasOp);
  ed.driver->Frame();  // the first worked frame takes the positions afresh
}

void TwoMove(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  ed.driver->Move(0, a);
  ed.driver->Move(1, b);
  ed.driver->Frame();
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
  ed.driver->Up(0);
  ed.driver->Up(1);
  ed.driver->Frame(2);
}

TEST(CanvasOp, SpreadNarrowsTheViewTowardTheFirstFingerAndStopsAtTheLimit) {
  Editor ed;
  Painter& p = ed.painter();
  TwoDown(ed, {30, 100}, {90, 100});
  TwoMove(ed, {29, 100}, {91, 100});  // the first worked move takes the positions afresh
  float before = p.view.distance;
  TwoMove(ed, {19, 100}, {101, 100});  // 20 px further apart
  EXPECT_LT(p.view.distance, before);
  // The first finger is left of and below the centre (60, 120): the view shifts toward it.
  EXPECT_LT(p.view.cameraPosition.x, 0);
  EXPECT_LT(p.view.cameraPosition.y, 0);
  ed.driver->Frame();  // layer cameras follow after the frame
  EXPECT_FLOAT_EQ(p.ctx.cameraList[0]->fieldOfView(), p.view.distance);
  EXPECT_FLOAT_EQ(p.ctx.canvasCamera->fieldOfView(), p.view.distance);
  EXPECT_NEAR(p.ctx.cameraList[3]->gameObject().position().x, 2000 + p.view.cameraPosition.x, 1e-3);
  ed.driver->Up(0);
  ed.driver->Up(1);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::stop);

  for (int i = 0; i < 60 && p.view.distance > p.view.minDistance; ++i) Gesture(ed, 20, 120);
  EXPECT_FLOAT_EQ(p.view.distance, p.view.minDistance);
  engine::Vec2 atLimit = p.view.cameraPosition;  // spreading further at the limit: no shift
  Gesture(ed, 20, 120);
  EXPECT_FLOAT_EQ(p.view.distance, p.view.minDistance);
  EXPECT_EQ(p.view.cameraPosition, atLimit);

  for (int i = 0; i < 60 && p.view.distance < p.view.maxDistance; ++i) Gesture(ed, 120, 20);
  EXPECT_FLOAT_EQ(p.view.distance, p.view.maxDistance);
}

TEST(CanvasOp, TwoFingersMovingTogetherPanAndLiftReturnsToTheTool) {
  Editor ed;
  Painter& p = ed.painter();
  p.ctx.gameState.state = State::drawRectangle;  // a shape tool hands over to the gesture
  ed.driver->Down(0, {40, 100});
  ed.driver->Down(1, {80, 100});
  ed.driver->Frame();
  p.ctx.m_IsSingleFinger = true;
  p.ctx.gameState.last_state = State::drawRectangle;
  p.ctx.gameState.state = State::canvasOp;
  ed.driver->Frame();
  float fov = p.view.distance;
  for (int i = 1; i <= 5; ++i) TwoMove(ed, {40.0f + 4 * i, 100}, {80.0f + 4 * i, 100});
  EXPECT_FLOAT_EQ(p.view.distance, fov);  // no zoom while the fingers move the same way
  EXPECT_LT(p.view.cameraPosition.x, 0);  // the view moves against the fingers
  EXPECT_FLOAT_EQ(p.view.cameraPosition.y, 0);
  engine::Vec2 at = p.view.cameraPosition;
  ed.driver->Frame(3);  // standing fingers change nothing
  EXPECT_EQ(p.view.cameraPosition, at);
  ed.driver->Up(1);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::canvasOp);  // one finger left: the gesture pauses
  ed.driver->Up(0);
  ed.driver->Frame(2);
  EXPECT_EQ(ed.state(), State::drawRectangle);
}

TEST(CanvasOp, ResetAndTheRedrawnViewAfterTheGestureRests) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  ASSERT_EQ(ed.LayerPixel(0, 60, 120).a, 255);
  p.view.cameraPosition = {0, 0.2f};  // the drawing moves down on screen
  ed.driver->Frame(12);               // long enough for the views to be drawn anew
  double px = 0.2 * p.ctx.canvasCamera->PixelsPerUnit(1);
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 0);
  EXPECT_EQ(ed.LayerPixel(0, 60, int(120 - px)).a, 255);
  // Strokes drawn while moved land under the finger.
  ed.driver->Drag(0, {20, 160}, {100, 160}, 8);
  ed.driver->Frame(12);
  EXPECT_EQ(ed.LayerPixel(0, 60, 160).a, 255);
  p.ResetScaleAndMove();
  ed.driver->Frame(12);
  EXPECT_FLOAT_EQ(p.ctx.canvasCamera->fieldOfView(), 60);
  EXPECT_EQ(p.ctx.canvasCamera->gameObject().position(), (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, int(160 + px)).a, 255);
}

TEST(CanvasOp, WheelZoomsAboutThePointerAndRightDragPans) {
  Editor ed;
  Painter& p = ed.painter();
  engine::Input& in = ed.engine->input();
  engine::Vec2 at{30, 150};
  in.FeedMouseMove(at);
  ed.driver->Frame();
  engine::Vec3 before = p.ctx.canvasCamera->ScreenToWorldPoint({at.x, at.y, 1});
  in.FeedMouseWheel(3);
  ed.driver->Frame();
  EXPECT_LT(p.view.distance, 60);
  engine::Vec3 after = p.ctx.canvasCamera->ScreenToWorldPoint({at.x, at.y, 1});
  EXPECT_NEAR(after.x, before.x, 1e-4);  // the point under the pointer stays there
  EXPECT_NEAR(after.y, before.y, 1e-4);
  for (int i = 0; i < 100; ++i) in.FeedMouseWheel(5), ed.driver->Frame();
  EXPECT_FLOAT_EQ(p.view.distance, p.view.minDistance);

  engine::Vec2 cam = p.view.cameraPosition;
  in.FeedMouseButton(1, true);
  ed.driver->Frame();
  in.FeedMouseMove({at.x + 10, at.y});
  ed.driver->Frame();
  in.FeedMouseButton(1, false);
  ed.driver->Frame();
  EXPECT_NEAR(p.view.cameraPosition.x, cam.x - 10 / p.ctx.canvasCamera->PixelsPerUnit(1), 1e-5);
  EXPECT_EQ(ed.state(), State::stop);  // the right button never draws
  EXPECT_TRUE(ed.page().elements.empty());
}

}  // namespace
}  // namespace pomelu
