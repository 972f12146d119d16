// The picture handles through the real frame loop: each handle dragged by a script's `dragui`,
// and the numbers of the frame and the picture afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "app/test_support.h"
#include "engine/render/renderer.h"
#include "selection/line_collider.h"
#include "selection/object_opt.h"

namespace pomelu {
namespace {

using engine::Vec2;
using testing::Editor;

// A picture of w × h screen pixels in the middle of the current layer, framed by the handles.
struct Framed {
  explicit Framed(int w = 40, int h = 20) : w(w), h(h) {
    EditorContext& c = Inside(ed).ctx;
    sp = ed.engine->scene().CreateObject("sp", ed.page().page());
    auto tex = std::make_shared<engine::Texture>(w, h);
    tex->Fill({200, 30, 30, 255});
    tex->Apply();
    auto* sr = sp->AddComponent<engine::SpriteRenderer>();
    sr->set_sprite(engine::Sprite::Create(tex, {0, 0, w, h}, {0.5f, 0.5f}, 100));
    const float s = c.PictureScale();
    sp->set_localScale({s, s, 1});
    sp->set_localPosition(c.ScreenWorldPoint({60, 120}));  // the layer as the canvas sees it
    opt = Inside(ed).objectOpt;
    opt->Attach(sp, c.currentCamera_());
    opt->Show();
    ed.driver->Frame();
    scale0 = sp->localScale();
  }
  Editor ed;
  int w, h;
  engine::SceneObject* sp;
  selection::ObjectOpt* opt;
  engine::Vec3 scale0;
  Vec2 size() const { return opt->rect()->sizeDelta(); }
  bool Drag(const char* name, float dx, float dy) { return ed.driver->DragUI(name, {dx, dy}, 6); }
};

TEST(Handles, TheFrameTakesThePicturesPlaceAndSize) {
  Framed f;
  EXPECT_NEAR(f.size().x, 40, 0.05);
  EXPECT_NEAR(f.size().y, 20, 0.05);
  EXPECT_NEAR(f.opt->rect()->anchoredPosition().x, 0, 0.05);  // the middle of the screen
  auto c = f.ed.driver->CenterOf("Btn_ScaleWidth");
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->x, 80, 0.05);
  EXPECT_NEAR(c->y, 120, 0.1);
}

TEST(Handles, DraggingTheWidthHandleToTwiceItsDistanceDoublesTheWidth) {
  Framed f;
  ASSERT_TRUE(f.Drag("Btn_ScaleWidth", 20, 0));
  EXPECT_NEAR(f.size().x, 80, 0.05);
  EXPECT_NEAR(f.size().y, 20, 0.05);
  EXPECT_NEAR(f.sp->localScale().x, 2 * f.scale0.x, 1e-3);
  EXPECT_NEAR(f.sp->localScale().y, f.scale0.y, 1e-3);
  // The handle was held and is let go; a handle was used since the selection began.
  EXPECT_FALSE(Inside(f.ed).ctx.isOpPicIng);
  EXPECT_TRUE(Inside(f.ed).ctx.doubleFigure);
}

TEST(Handles, AScriptDragsAHandleByName) {
  Framed f;
  std::ostringstream err;
  EXPECT_EQ(f.ed.driver->RunScript("dragui Btn_ScaleHeight 0 10 4\n", err), 0) << err.str();
  EXPECT_NEAR(f.sp->localScale().y, 2 * f.scale0.y, 1e-3);
  EXPECT_NE(f.ed.driver->RunScript("dragui Btn_NoSuchHandle 0 10 4\n", err), 0);
  EXPECT_NE(f.ed.driver->RunScript("dragui Btn_ScaleHeight 0 x 4\n", err), 0);
}

TEST(Handles, DraggingAHandlePastTheCentreMirrorsThePicture) {
  Framed f;
  ASSERT_TRUE(f.Drag("Btn_ScaleWidth", -40, 0));  // from +20 to -20 of the centre
  EXPECT_NEAR(f.sp->localScale().x, -f.scale0.x, 1e-3);
  EXPECT_NEAR(f.size().x, -40, 0.05);
  Framed g;
  ASSERT_TRUE(g.Drag("Btn_ScaleHeight", 0, -20));  // from +10 to -10
  EXPECT_NEAR(g.sp->localScale().y, -g.scale0.y, 1e-3);
  EXPECT_NEAR(g.sp->localScale().x, g.scale0.x, 1e-3);
}

TEST(Handles, ScaleAllFollowsTheRatioOfTheShorterSide) {
  Framed wide(40, 20);  // wider than tall: the vertical ratio
  ASSERT_TRUE(wide.Drag("Btn_ScaleAll", 0, 10));
  EXPECT_NEAR(wide.sp->localScale().x, 2 * wide.scale0.x, 1e-3);
  EXPECT_NEAR(wide.sp->localScale().y, 2 * wide.scale0.y, 1e-3);
  EXPECT_NEAR(wide.size().x, 80, 0.05);
  Framed tall(20, 40);  // narrower than tall: the horizontal ratio
  ASSERT_TRUE(tall.Drag("Btn_ScaleAll", 10, 0));
  EXPECT_NEAR(tall.sp->localScale().x, 2 * tall.scale0.x, 1e-3);
  EXPECT_NEAR(tall.size().y, 80, 0.05);
}

TEST(Handles, AQuarterTurnThenAWidthDragStretchesAlongTheTurnedAxis) {
  Framed f;
  // The rotate handle stands at (-20, +10) from the centre; a quarter turn counter-clockwise
  // takes it to (-10, -20).
  ASSERT_TRUE(f.Drag("Btn_RotatePic", 10, -30));
  EXPECT_NEAR(f.sp->localRotationZ(), 90, 0.05);
  EXPECT_NEAR(f.opt->gameObject().localRotationZ(), 90, 0.05);
  // The width handle now stands above the centre; dragging it up to twice its distance doubles
  // the picture's own width, which now runs up the screen.
  auto c = f.ed.driver->CenterOf("Btn_ScaleWidth");
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->x, 60, 0.05);
  EXPECT_NEAR(c->y, 140, 0.05);
  ASSERT_TRUE(f.Drag("Btn_ScaleWidth", 0, 20));
  EXPECT_NEAR(f.sp->localScale().x, 2 * f.scale0.x, 1e-3);
  EXPECT_NEAR(f.sp->localScale().y, f.scale0.y, 1e-3);
  const engine::Box b = f.sp->GetComponent<engine::SpriteRenderer>()->WorldBounds();
  const double px = Inside(f.ed).ctx.canvasCamera->PixelsPerUnit(1);
  EXPECT_NEAR((b.y1 - b.y0) * px, 80, 0.1);
  EXPECT_NEAR((b.x1 - b.x0) * px, 20, 0.1);
}

TEST(Handles, AMoveKeepsThePointUnderTheFingerAlsoWhileZoomed) {
  Framed f;
  Painter& p = f.ed.painter();
  Inside(p).view.distance = 40;
  f.ed.driver->Frame(12);
  f.opt->Attach(f.sp, Inside(p).ctx.currentCamera_());
  f.ed.driver->Frame();
  auto c = f.ed.driver->CenterOf("Btn_MovePic");
  ASSERT_TRUE(c);
  engine::Camera* cam = Inside(p).ctx.currentCamera_();
  const engine::Vec3 under = cam->ScreenToWorldPoint({c->x, c->y, 1});
  const engine::Vec3 offset = f.sp->position() - under;
  ASSERT_TRUE(f.Drag("Btn_MovePic", 25, 15));
  const engine::Vec3 now = cam->ScreenToWorldPoint({c->x + 25, c->y + 15, 1});
  EXPECT_NEAR(f.sp->position().x, now.x + offset.x, 1e-4);
  EXPECT_NEAR(f.sp->position().y, now.y + offset.y, 1e-4);
  auto c2 = f.ed.driver->CenterOf("Btn_MovePic");
  EXPECT_NEAR(c2->x, c->x + 25, 0.05);
  EXPECT_NEAR(c2->y, c->y + 15, 0.05);
}

TEST(Handles, ADetachedFrameChangesNothing) {
  Framed f;
  f.opt->Detach();
  f.ed.engine->scene().Destroy(f.sp);
  f.opt->Show();
  f.ed.driver->Frame();
  EXPECT_TRUE(f.Drag("Btn_ScaleWidth", 20, 0));  // reaches no picture
  EXPECT_TRUE(f.Drag("Btn_RotatePic", 10, -30));
  EXPECT_EQ(f.opt->target(), nullptr);
}

// A close button outside the selection's panel hides itself and gives the open selection up
// through the context's hook; without a context it only hides itself.
TEST(LineColliders, HideSelfCancelsTheOpenSelection) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "bare");
    Editor ed;
    ed.painter().OnBtnSelectClick();
    ed.driver->Frame();
    ASSERT_TRUE(ed.painter().selectionView().open());
    // A button of its own on top of everything: the selection acts only on a press there.
    engine::SceneObject* o = ed.engine->scene().CreateObject("Btn_HideSelf", ed.scene.canvas);
    o->AddComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40});
    o->AddComponent<engine::Image>();
    auto* close = o->AddComponent<selection::HideSelf>();
    if (connected) close->ctx = &Inside(ed).ctx;
    o->AddComponent<engine::Button>()->AddListener([close] { close->OnBtnHideSelfClick(); });
    ed.driver->Frame();
    ASSERT_TRUE(ed.driver->Tap("Btn_HideSelf"));
    ed.driver->Frame();
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(ed.painter().selectionView().open(), !connected);
    EXPECT_EQ(ed.state(), connected ? State::stop : State::select);
  }
}

TEST(LineColliders, ADragLeavesAnOutlineThatTouchesHitAlongItsPath) {
  Editor ed;
  engine::SceneObject* host = ed.engine->scene().CreateObject("collider host");
  engine::SceneObject* line = ed.engine->scene().CreateObject("drawingLine", host);
  auto* lr = line->AddComponent<engine::PolylineRenderer>();
  lr->set_startWidth(0.2f);
  auto* lc = host->AddComponent<selection::lineCollider>();
  lc->drawingLine = lr;
  ed.driver->Frame();
  // A straight drag from left to right across the screen, long steps at depth 10.
  ed.driver->Drag(0, {10, 120}, {110, 120}, 5);
  ASSERT_EQ(host->children().size(), 2u);
  engine::SceneObject* made = host->children().back();
  auto* col = made->GetComponent<selection::PolygonCollider>();
  ASSERT_NE(col, nullptr);
  const auto& path = col->paths.at(0);
  const size_t n = made->GetComponent<engine::PolylineRenderer>()->positionCount();
  ASSERT_GT(n, 3u);
  EXPECT_EQ(path.size(), 2 * n);
  const float y = lc->touchPosList.front().y;
  for (size_t i = 0; i < path.size(); ++i)  // the first half below the path, the second above
    EXPECT_NEAR(path[i].y, i < n ? y - 0.1f : y + 0.1f, 1e-4) << i;
  // Hits along the path, within half the width; none beyond it.
  const float x0 = lc->touchPosList.front().x, x1 = lc->touchPosList.back().x;
  for (float t : {0.1f, 0.5f, 0.9f}) {
    const float x = x0 + (x1 - x0) * t;
    EXPECT_TRUE(col->OverlapPoint({x, y})) << t;
    EXPECT_TRUE(col->OverlapPoint({x, y + 0.09f})) << t;
    EXPECT_FALSE(col->OverlapPoint({x, y + 0.11f})) << t;
    EXPECT_FALSE(col->OverlapPoint({x, y - 0.11f})) << t;
  }
  EXPECT_FALSE(col->OverlapPoint({x0 - 0.5f, y}));
  // A drag that stays within the least distance records only its release: no line.
  ed.driver->Drag(0, {60, 60}, {61, 60}, 3);
  EXPECT_EQ(host->children().size(), 2u);
}

}  // namespace
}  // namespace pomelu
