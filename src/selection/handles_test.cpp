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
  explicit Framed(int w = 40, int h = 20, int screenW = 120, int screenH = 240)
      : ed(screenW, screenH), w(w), h(h) {
    EditorContext& c = Inside(ed).ctx;
    sp = ed.engine->scene().CreateObject("sp", ed.page().page());
    auto tex = std::make_shared<engine::Texture>(w, h);
    tex->Fill({200, 30, 30, 255});
    tex->Apply();
    auto* sr = sp->AddComponent<engine::SpriteRenderer>();
    sr->set_sprite(engine::Sprite::Create(tex, {0, 0, w, h}, {0.5f, 0.5f}, 100));
    const float s = c.PictureScale();
    sp->set_localScale({s, s, 1});
    sp->set_localPosition(c.ScreenWorldPoint({screenW / 2.0f, screenH / 2.0f}));
    Frame(sp);
  }
  // Frames `target` (a picture or a placed text already framed by the editor).
  void Frame(engine::SceneObject* target) {
    sp = target;
    opt = Inside(ed).objectOpt;
    opt->Attach(sp, Inside(ed).ctx.currentCamera_());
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
  // The target's box on the screen, in pixels.
  engine::Box OnScreen() const {
    const engine::Box b = sp->GetComponent<engine::Renderer>()->WorldBounds();
    engine::Camera* cam = Inside(const_cast<Editor&>(ed)).ctx.currentCamera_();
    const engine::Vec3 lo = cam->WorldToScreenPoint({float(b.x0), float(b.y0), 1});
    const engine::Vec3 hi = cam->WorldToScreenPoint({float(b.x1), float(b.y1), 1});
    return {lo.x, lo.y, hi.x, hi.y};
  }
};

const char* const kHandles[] = {"Btn_ScaleWidth", "Btn_ScaleHeight", "Btn_ScaleAll", "Btn_MovePic",
                                "Btn_RotatePic"};

TEST(Handles, TheFrameTakesThePicturesPlaceAndSizeWithTheHandlesOutsideIt) {
  Framed f;
  EXPECT_NEAR(f.size().x, 40, 0.05);
  EXPECT_NEAR(f.size().y, 20, 0.05);
  EXPECT_NEAR(f.opt->rect()->anchoredPosition().x, 0, 0.05);  // the middle of the screen
  auto c = f.ed.driver->CenterOf("Btn_ScaleWidth");
  ASSERT_TRUE(c);
  EXPECT_GT(c->x, 80 + f.opt->handleSize / 2);  // right of the picture, clear of it
  EXPECT_NEAR(c->y, 120, 0.1);
}

// Every handle, on targets from one pixel to wider than most of the screen and on a placed text,
// can be grabbed (no other handle takes the press), leaves the target in view, and does its own
// work: a scale drag of D moves the grabbed edge by D, a move by D moves the target by D.
TEST(Handles, EveryHandleCanBeGrabbedOnATargetOfAnySize) {
  constexpr float D = 30;
  const struct {
    const char* what;
    int side;  // a square picture of this many pixels; 0 for a one-line text
  } targets[] = {{"1 px", 1}, {"20 px", 20}, {"100 px", 100}, {"400 px", 400}, {"a text", 0}};
  for (const auto& t : targets) {
    for (const char* handle : kHandles) {
      SCOPED_TRACE(std::string(t.what) + ", " + handle);
      Framed f(t.side ? t.side : 8, t.side ? t.side : 8, 540, 1080);
      if (!t.side) {
        ASSERT_TRUE(f.ed.driver->Tap("Btn_InsertText"));
        std::ostringstream err;
        ASSERT_EQ(f.ed.driver->RunScript("type Hello\nframe\n", err), 0) << err.str();
        ASSERT_TRUE(f.ed.driver->Tap("Btn_InsertTextOk"));
        f.ed.driver->Frame();
        f.Frame(Inside(f.ed).objectOpt->target());
      }
      const engine::Box before = f.OnScreen();
      // The handles stand clear of the target and on the screen.
      for (const char* other : kHandles) {
        engine::SceneObject* o = f.ed.engine->scene().Find(other);
        ASSERT_NE(o, nullptr) << other;
        const engine::Box hb = o->GetComponent<engine::RectTransform>()->ScreenBox();
        EXPECT_TRUE(hb.x1 <= before.x0 + 0.5 || hb.x0 >= before.x1 - 0.5 ||
                    hb.y1 <= before.y0 + 0.5 || hb.y0 >= before.y1 - 0.5)
            << other << " covers the target";
        EXPECT_TRUE(hb.x0 >= -0.5 && hb.y0 >= -0.5 && hb.x1 <= 540.5 && hb.y1 <= 1080.5) << other;
      }
      const Vec2 c{float(before.x0 + before.x1) / 2, float(before.y0 + before.y1) / 2};
      const Vec2 at = *f.ed.driver->CenterOf(handle);
      const std::string h = handle;
      // Outward from the centre, so that each scale drag grows its target.
      const Vec2 out{at.x >= c.x ? D : -D, at.y >= c.y ? D : -D};
      Vec2 delta = h == "Btn_ScaleWidth"    ? Vec2{out.x, 0}
                   : h == "Btn_ScaleHeight" ? Vec2{0, out.y}
                                            : out;
      if (h == "Btn_RotatePic") delta = {-out.x, out.y};  // across the corner: a turn
      ASSERT_TRUE(f.Drag(handle, delta.x, delta.y));
      const engine::Box after = f.OnScreen();
      const float wb = float(before.x1 - before.x0), hbx = float(before.y1 - before.y0);
      const float wa = float(after.x1 - after.x0), ha = float(after.y1 - after.y0);
      // The bounds read back through the camera are a few hundredths of a pixel off; a scale
      // multiplies that error with the target.
      const float tol = 0.6f + 0.04f * std::max(wa / wb, ha / hbx);
      if (h == "Btn_ScaleWidth") {
        EXPECT_NEAR(wa, wb + 2 * D, tol);
        EXPECT_NEAR(ha, hbx, tol);
      } else if (h == "Btn_ScaleHeight") {
        EXPECT_NEAR(wa, wb, tol);
        EXPECT_NEAR(ha, hbx + 2 * D, tol);
      } else if (h == "Btn_ScaleAll") {
        // Square or wide: the vertical ratio; the grabbed corner's height moves with the finger.
        EXPECT_NEAR(after.y1, before.y1 + D, tol);
        EXPECT_NEAR(wa / ha, wb / hbx, 0.05 * wb / hbx);
      } else if (h == "Btn_MovePic") {
        EXPECT_NEAR(after.x0, before.x0 + delta.x, 0.6);
        EXPECT_NEAR(after.y0, before.y0 + delta.y, 0.6);
      } else {
        const Vec2 a = at - c, b = at + delta - c;
        const float turn =
            std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 180 / 3.14159265f;
        EXPECT_NEAR(f.sp->localRotationZ(), turn, 0.5);
        EXPECT_GT(std::fabs(turn), 5);
      }
    }
  }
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

// Past the centre the picture mirrors, and the handle crosses with it: it ends under the finger.
TEST(Handles, DraggingAHandlePastTheCentreMirrorsThePictureWithTheHandleUnderTheFinger) {
  const struct {
    const char* handle;
    Vec2 delta;
    int axis;
  } cases[] = {{"Btn_ScaleWidth", {-60, 0}, 0}, {"Btn_ScaleHeight", {0, -45}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    Framed f;
    const Vec2 at = *f.ed.driver->CenterOf(c.handle);
    ASSERT_TRUE(f.Drag(c.handle, c.delta.x, c.delta.y));
    const float s = c.axis == 0 ? f.sp->localScale().x : f.sp->localScale().y;
    const float s0 = c.axis == 0 ? f.scale0.x : f.scale0.y;
    EXPECT_LT(s, 0);  // mirrored
    EXPECT_NEAR(c.axis == 0 ? f.sp->localScale().y : f.sp->localScale().x,
                c.axis == 0 ? f.scale0.y : f.scale0.x, 1e-4);
    f.ed.driver->Frame();
    const Vec2 now = *f.ed.driver->CenterOf(c.handle);
    EXPECT_NEAR(now.x, at.x + c.delta.x, 0.5);
    EXPECT_NEAR(now.y, at.y + c.delta.y, 0.5);
    EXPECT_NE(s, -s0);
  }
}

TEST(Handles, HandlesStayOnTheScreenAndBringBackATargetMovedOffIt) {
  Framed f;
  ASSERT_TRUE(f.Drag("Btn_MovePic", 150, 150));  // the picture leaves by the top right corner
  f.ed.driver->Frame();
  for (const char* h : kHandles) {
    const engine::Box b =
        f.ed.engine->scene().Find(h)->GetComponent<engine::RectTransform>()->ScreenBox();
    // On the screen and clear of its bars (the top bar is 150 of 1080 reference pixels high,
    // the bottom bar 170).
    EXPECT_TRUE(b.x0 >= -0.5 && b.x1 <= 120.5) << h;
    EXPECT_TRUE(b.y0 >= 170 * 120 / 1080.0 - 0.5 && b.y1 <= 240 - 150 * 120 / 1080.0 + 0.5) << h;
  }
  const engine::Box off = f.OnScreen();
  EXPECT_GT(off.x0, 120);
  EXPECT_GT(off.y0, 240);
  ASSERT_TRUE(f.Drag("Btn_MovePic", -100, -100));
  EXPECT_NEAR(f.OnScreen().x0, off.x0 - 100, 0.6);
  EXPECT_NEAR(f.OnScreen().y0, off.y0 - 100, 0.6);
}

TEST(Handles, HideDuringAPlayAndComeBackAfterIt) {
  Framed f;
  ASSERT_TRUE(f.ed.driver->Tap("Btn_Play"));
  for (int i = 0; i < 600 && f.ed.state() != State::play; ++i) f.ed.driver->Frame();
  ASSERT_EQ(f.ed.state(), State::play);
  f.ed.driver->Frame();
  for (const char* h : kHandles) EXPECT_EQ(f.ed.engine->scene().Find(h), nullptr) << h;
  ASSERT_TRUE(f.ed.driver->Tap("Btn_Play"));
  f.ed.driver->Frame(5);
  ASSERT_NE(f.ed.state(), State::play);
  for (const char* h : kHandles) EXPECT_NE(f.ed.engine->scene().Find(h), nullptr) << h;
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
  // A quarter turn counter-clockwise of the rotate handle about the frame's centre (60, 120).
  const Vec2 c{60, 120};
  const Vec2 r = *f.ed.driver->CenterOf("Btn_RotatePic") - c;
  const Vec2 w = *f.ed.driver->CenterOf("Btn_ScaleWidth") - c;
  ASSERT_TRUE(f.Drag("Btn_RotatePic", -r.y - r.x, r.x - r.y));
  EXPECT_NEAR(f.sp->localRotationZ(), 90, 0.05);
  EXPECT_NEAR(f.opt->gameObject().localRotationZ(), 90, 0.05);
  // The width handle now stands above the centre; dragging it up by the picture's half width
  // doubles the picture's own width, which now runs up the screen.
  auto at = f.ed.driver->CenterOf("Btn_ScaleWidth");
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, c.x, 0.05);
  EXPECT_NEAR(at->y, c.y + w.x, 0.05);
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
