// Camera conversions between screen, viewport and world points, the device transform, and
// rendering on demand.
#include "engine/render/camera.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"

namespace engine {
namespace {

struct CameraFixture : ::testing::Test {
  Scene scene;
  Camera* cam = nullptr;
  void SetUp() override {
    SceneObject* o = scene.CreateObject("cam");
    o->set_position({0, 0, 0});
    cam = o->AddComponent<Camera>(100, 200);
  }
};

TEST_F(CameraFixture, ScreenToWorldAtDepthOneCoversTheSixtyDegreeView) {
  const double half = std::tan(30.0 * 3.14159265358979323846 / 180.0);  // half height at depth 1
  Vec3 lb = cam->ScreenToWorldPoint({0, 0, 1});
  Vec3 rt = cam->ScreenToWorldPoint({100, 200, 1});
  EXPECT_NEAR(lb.y, -half, 1e-6);
  EXPECT_NEAR(rt.y, half, 1e-6);
  EXPECT_NEAR(lb.x, -half / 2, 1e-6);  // aspect 1:2
  EXPECT_FLOAT_EQ(lb.z, 1);            // depth 1 in front of z = 0
  Vec3 c = cam->ScreenToWorldPoint({50, 100, 1});
  EXPECT_FLOAT_EQ(c.x, 0);
  EXPECT_FLOAT_EQ(c.y, 0);
}

TEST_F(CameraFixture, ConversionsRoundTripWithMovedCameraAndNarrowView) {
  cam->gameObject().set_position({1000, -1000, 0});
  cam->set_fieldOfView(20);
  for (Vec3 s : {Vec3{0, 0, 1}, Vec3{37.5f, 150.25f, 1}, Vec3{100, 200, 2.5f}}) {
    Vec3 w = cam->ScreenToWorldPoint(s);
    Vec3 back = cam->WorldToScreenPoint(w);
    // World points are floats: near x = 1000 they step by 6e-5 units, 0.04 px at this zoom.
    EXPECT_NEAR(back.x, s.x, 0.05);
    EXPECT_NEAR(back.y, s.y, 0.05);
    EXPECT_NEAR(back.z, s.z, 1e-5);
  }
  Vec3 v = cam->ViewportToWorldPoint({0.5f, 0.5f, 1});
  EXPECT_FLOAT_EQ(v.x, 1000);
  EXPECT_FLOAT_EQ(v.y, -1000);
}

TEST_F(CameraFixture, DeviceTransformPutsScreenPixelsTopDown) {
  // World point of screen pixel (x, y) from the bottom lands at device (x, height - y).
  Affine2 m = cam->WorldToDevice(1);
  for (Vec2 s : {Vec2{0, 0}, Vec2{10, 20}, Vec2{100, 200}}) {
    Vec3 w = cam->ScreenToWorldPoint({s.x, s.y, 1});
    Vec2 d = m.Apply(Vec2{w.x, w.y});
    EXPECT_NEAR(d.x, s.x, 1e-3);
    EXPECT_NEAR(d.y, 200 - s.y, 1e-3);
  }
}

// A camera used on demand redraws only what changed since it last drew; RenderWhole() redraws
// everything, whatever the target was left holding.
TEST(CameraOnDemand, RenderWholeRedrawsTheWholeTarget) {
  EngineConfig config;
  config.screenWidth = 4;
  config.screenHeight = 4;
  Engine engine(config);
  Camera* cam = engine.scene().CreateObject("cam")->AddComponent<Camera>(4, 4);
  cam->set_enabled(false);
  cam->backgroundColor = {1, 0, 0, 1};
  auto target = std::make_shared<RenderTarget>(4, 4);
  cam->set_targetTexture(target);
  auto everyPixelIs = [&](Color32 c) {
    for (Color32 p : target->ReadPixels())
      if (!(p == c)) return false;
    return true;
  };
  const Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  cam->Render();  // the first view: everything
  ASSERT_TRUE(everyPixelIs(red));

  // Something else overwrites the target; the camera saw no change.
  cairo_t* cr = cairo_create(target->surface());
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target->surface());
  cam->Render();
  EXPECT_TRUE(everyPixelIs(blue)) << "nothing changed, so nothing is redrawn";
  cam->RenderWhole();
  EXPECT_TRUE(everyPixelIs(red));
}

}  // namespace
}  // namespace engine
