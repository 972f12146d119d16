// Cameras that keep their finished elements drawn once: whatever happens to the elements (a stroke
// grows, a new one starts, one is hidden and shown again, moved in the drawing order, removed,
// the view moves), the picture is byte for byte the one of drawing everything anew; a frame in
// which the newest stroke grows draws only the newest few strokes; a group moved to another
// camera's place is shown from its picture, and so is a group hidden and shown again unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_group.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

constexpr int kSize = 48;

// One engine with a camera at the origin looking at strokes one unit in front of it; with
// `widths`, every stroke carries a width at each point (as a stroke that follows the pressure).
struct World {
  explicit World(bool cache, bool widths = false) : widths(widths), engine(Config()) {
    SceneObject* o = engine.scene().CreateObject("camera");
    camera = o->AddComponent<Camera>();
    camera->set_targetTexture(target);
    camera->cacheFinishedElements = cache;
    layer = engine.scene().CreateObject("layer");
    layer->AddComponent<RenderGroup>();
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.screenWidth = c.screenHeight = kSize;
    return c;
  }
  PolylineRenderer* AddStroke(std::mt19937& rng) {
    SceneObject* o = engine.scene().CreateObject("stroke", layer);
    auto* lr = o->AddComponent<PolylineRenderer>();
    std::uniform_real_distribution<float> u(-0.5f, 0.5f), c(0.2f, 1.0f);
    // Translucent colours: drawing an element twice would show.
    lr->set_startColor({c(rng), c(rng), c(rng), 0.6f});
    lr->set_endColor(lr->startColor());
    lr->set_startWidth(0.05f);
    lr->set_endWidth(0.05f);
    lr->set_sortingOrder(next++);
    lr->SetPositions({{u(rng), u(rng), 1}, {u(rng), u(rng), 1}});
    if (widths)
      for (int i = 0; i < 2; ++i) lr->SetWidth(i, WidthAt(u(rng)));
    strokes.push_back(lr);
    return lr;
  }
  // A width from 0.02 to 0.08 for v in -0.5..0.5.
  static float WidthAt(float v) { return 0.05f + 0.06f * v; }
  void Frame() { engine.Step(0.01); }
  std::vector<uint8_t> Bytes() const {
    const uint8_t* p = target->FlushedArgb();
    return {p, p + size_t(target->stride()) * kSize};
  }

  const bool widths;
  Engine engine;
  std::shared_ptr<RenderTarget> target = std::make_shared<RenderTarget>(kSize, kSize);
  Camera* camera = nullptr;
  SceneObject* layer = nullptr;
  std::vector<PolylineRenderer*> strokes;
  int next = 0;
};

// The same operation on both worlds, with the same random numbers.
template <class Op>
void Both(World& a, World& b, int seed, Op op) {
  std::mt19937 ra(seed), rb(seed);
  op(a, ra);
  op(b, rb);
}

// Six hundred random changes, each followed by a frame whose picture must be the full draw's.
// With `keptPictures`, the cached camera shows the group's kept picture itself whenever the
// group came to it whole and unchanged (moved together with the camera, as a page turned to the
// place behind), and every change after that must still show as in a full draw.
void ExpectEveryKindOfChangeAsAFullDraw(bool widths, bool keptPictures) {
  World cached(true, widths), plain(false, widths);
  cached.camera->showsKeptPictures = keptPictures;
  std::mt19937 pick(3);
  for (int i = 0; i < 12; ++i)
    Both(cached, plain, i, [](World& w, std::mt19937& r) { w.AddStroke(r); });
  auto same = [&](const char* what, int step) {
    cached.Frame();
    plain.Frame();
    plain.camera->RenderWhole();  // everything drawn anew, no cache
    ASSERT_TRUE(cached.Bytes() == plain.Bytes()) << what << " at step " << step;
  };
  same("first frame", 0);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  for (int step = 1; step <= 600; ++step) {
    const int kind = int(pick() % 9);
    const size_t n = cached.strokes.size();
    const size_t k = pick() % n;
    const float x = u(pick), y = u(pick);
    const char* what = "";
    Both(cached, plain, step, [&](World& w, std::mt19937& r) {
      PolylineRenderer* last = w.strokes.back();
      switch (kind) {
        case 0:  // the newest stroke grows
        case 1:
          what = "grow";
          last->set_positionCount(last->positionCount() + 1);
          last->SetPosition(last->positionCount() - 1, {x, y, 1});
          if (w.widths) last->SetWidth(last->positionCount() - 1, World::WidthAt(x));
          break;
        case 2:
          what = "new stroke";
          w.AddStroke(r);
          break;
        case 3:  // undo and redo of any element
          what = "hide or show";
          w.strokes[k]->gameObject().SetActive(!w.strokes[k]->gameObject().activeSelf());
          break;
        case 4:
          what = "drawing order";
          w.strokes[k]->set_sortingOrder(w.strokes[k]->sortingOrder() + int(r() % 7) - 3);
          break;
        case 5:
          if (w.strokes.size() < 4) break;
          what = "removed";
          w.engine.scene().Destroy(&w.strokes[k]->gameObject());
          w.strokes.erase(w.strokes.begin() + long(k));
          break;
        case 6:
          what = "view";
          w.camera->gameObject().set_position(w.layer->position() + Vec3{x * 0.2f, y * 0.2f, 0});
          w.camera->set_fieldOfView(50 + 20 * (x + 0.5f));
          break;
        case 7:
          what = "moved whole with the camera";
          w.layer->set_position(w.layer->position() + Vec3{x * 4, y * 4, 0});
          w.camera->gameObject().set_position(w.camera->gameObject().position() +
                                              Vec3{x * 4, y * 4, 0});
          break;
        default:
          what = "point moved";
          w.strokes[k]->SetPosition(0, {x, y, 1});
          if (w.widths) w.strokes[k]->SetWidth(0, World::WidthAt(y));
          break;
      }
    });
    same(what, step);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(FinishedElementCache, EveryKindOfChangeGivesThePictureOfAFullDraw) {
  for (bool keptPictures : {false, true})
    for (bool widths : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << (widths ? "strokes with a width at each point" : "strokes of one width")
                   << (keptPictures ? ", showing kept pictures" : ""));
      ExpectEveryKindOfChangeAsAFullDraw(widths, keptPictures);
      if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(FinishedElementCache, AFrameOfTheGrowingStrokeDrawsOnlyTheNewestStrokes) {
  struct Case {
    bool cache;
    // The whole picture was taken before the stroke began, as a store or a checkpoint of the
    // page takes it: the strokes made after it stay out of the kept picture all the same.
    bool wholePictureFirst;
    // Another page's strokes stand later in the drawing order than the next stroke of this one
    // (each page counts its own orders), out of this camera's sight.
    bool otherGroupLater;
    int maxDrawn;  // renderers drawn in a frame where only the newest stroke grows
  };
  const int most = int(RenderSystem::kMostChanging);
  for (const Case c : {Case{true, false, false, most}, Case{true, true, false, most},
                       Case{true, true, true, most}, Case{false, false, false, 1000}}) {
    SCOPED_TRACE(::testing::Message()
                 << "cache " << c.cache << ", whole picture first " << c.wholePictureFirst
                 << ", other group later " << c.otherGroupLater);
    World w(c.cache);
    std::mt19937 r(5);
    for (int i = 0; i < 60; ++i) w.AddStroke(r);
    if (c.otherGroupLater) {
      SceneObject* other = w.engine.scene().CreateObject("other page");
      other->AddComponent<RenderGroup>();
      other->set_position({100, 0, 0});
      auto* lr = w.engine.scene().CreateObject("stroke", other)->AddComponent<PolylineRenderer>();
      lr->set_sortingOrder(1000);
      lr->SetPositions({{-0.2f, 0, 1}, {0.2f, 0, 1}});
    }
    w.Frame();
    if (c.wholePictureFirst) {
      w.Frame();
      ASSERT_NE(w.engine.render().WholePicture(*w.camera), nullptr);
    }
    PolylineRenderer* s = w.AddStroke(r);
    w.Frame();  // the earlier strokes are finished now
    int drawn = 0;
    for (int i = 0; i < 10; ++i) {
      s->set_positionCount(s->positionCount() + 1);
      s->SetPosition(s->positionCount() - 1, {-0.4f + 0.08f * i, 0.1f, 1});
      w.Frame();
      drawn = std::max(drawn, w.engine.render().stats().renderersDrawn);
    }
    if (c.cache) {
      EXPECT_LE(drawn, c.maxDrawn);
    } else {
      EXPECT_GT(drawn, most) << "the plain camera draws the strokes under";
    }
  }
}

// Two cameras side by side, as the current and the previous page are shown: a group that moves
// from the first camera's place to the second's is drawn there from its kept picture. A second
// camera that shows kept pictures (the page behind) shows the picture itself, with no memory of
// its own, unless a member is still changing as it arrives (a stroke drawn on through a turn).
TEST(FinishedElementCache, AGroupMovedToAnotherCameraWithTheSameViewIsNotDrawnAgain) {
  struct Case {
    bool keptPictures;
    bool strokeGrowsThrough;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "kept pictures " << c.keptPictures << ", stroke grows "
                                      << c.strokeGrowsThrough);
    World w(true), plain(false);
    auto second = std::make_shared<RenderTarget>(kSize, kSize);
    SceneObject* o = w.engine.scene().CreateObject("second camera");
    o->set_position({100, 0, 0});
    Camera* other = o->AddComponent<Camera>();
    other->set_targetTexture(second);
    other->cacheFinishedElements = true;
    other->showsKeptPictures = c.keptPictures;
    for (int i = 0; i < 40; ++i)
      Both(w, plain, i, [](World& x, std::mt19937& r) { x.AddStroke(r); });
    w.Frame();
    w.Frame();
    EXPECT_EQ(w.engine.render().keptGroupPictures(), 1);
    PolylineRenderer* last = w.strokes.back();
    auto grow = [&](World& x) {
      if (!c.strokeGrowsThrough) return;
      PolylineRenderer* s = x.strokes.back();
      s->set_positionCount(s->positionCount() + 1);
      s->SetPosition(s->positionCount() - 1, {0.3f, -0.3f, 1});
    };
    grow(w);
    grow(plain);
    w.layer->set_position({100, 0, 0});
    w.Frame();
    plain.Frame();
    plain.camera->RenderWhole();
    const uint8_t* p = second->FlushedArgb();
    EXPECT_TRUE(std::vector<uint8_t>(p, p + size_t(second->stride()) * kSize) == plain.Bytes());
    // Only the newest stroke, which is kept out of the picture, is drawn.
    EXPECT_LE(w.engine.render().stats().renderersDrawn, 1);
    EXPECT_EQ(w.engine.render().keptGroupPictures(), 1);
    EXPECT_EQ(second->showsOther(), c.keptPictures && !c.strokeGrowsThrough);
    if (c.strokeGrowsThrough) {
      // The stroke goes on growing there: a frame still draws only the newest strokes.
      for (int i = 0; i < 3; ++i) {
        last->set_positionCount(last->positionCount() + 1);
        last->SetPosition(last->positionCount() - 1, {-0.3f + 0.2f * i, 0.2f, 1});
        w.Frame();
        EXPECT_LE(w.engine.render().stats().renderersDrawn, int(RenderSystem::kMostChanging));
      }
    }

    // A hidden group keeps no picture.
    w.layer->SetActive(false);
    w.Frame();
    EXPECT_EQ(w.engine.render().keptGroupPictures(), 0);
  }
}

// A page put away and brought back hides and shows its whole group. Shown again unchanged, its
// kept picture still holds: nothing is drawn again, not even for its whole picture (what a store
// reads). Whatever happened to a member meanwhile shows as in a full draw, on the screen and in
// the whole picture.
TEST(FinishedElementCache, AGroupHiddenAndShownAgainKeepsItsPictureUnlessAMemberChanged) {
  struct Case {
    const char* what;
    void (*whileHidden)(World&, std::mt19937&);
  };
  const Case cases[] = {
      {"nothing", [](World&, std::mt19937&) {}},
      {"point moved",
       [](World& w, std::mt19937&) {
         w.strokes[3]->SetPosition(0, {0.4f, 0.4f, 1});
       }},
      {"member hidden",
       [](World& w, std::mt19937&) { w.strokes[5]->gameObject().SetActive(false); }},
      {"drawing order", [](World& w, std::mt19937&) { w.strokes[2]->set_sortingOrder(100); }},
      {"removed",
       [](World& w, std::mt19937&) {
         w.engine.scene().Destroy(&w.strokes[4]->gameObject());
         w.strokes.erase(w.strokes.begin() + 4);
       }},
      {"new stroke", [](World& w, std::mt19937& r) { w.AddStroke(r); }},
  };
  for (bool framesWhileHidden : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.what
                   << (framesWhileHidden ? ", frames while hidden" : ", within one frame"));
      World cached(true), plain(false);
      for (int i = 0; i < 30; ++i)
        Both(cached, plain, i, [](World& w, std::mt19937& r) { w.AddStroke(r); });
      for (int i = 0; i < 3; ++i) {
        cached.Frame();
        plain.Frame();
      }
      ASSERT_NE(cached.engine.render().WholePicture(*cached.camera), nullptr);
      cached.engine.render().ResetStats();
      Both(cached, plain, 50, [&](World& w, std::mt19937& r) {
        w.layer->SetActive(false);
        if (framesWhileHidden) w.Frame();
        c.whileHidden(w, r);
        if (framesWhileHidden) w.Frame();
        w.layer->SetActive(true);
      });
      // As a store does it: the whole picture first, then the frame.
      cairo_surface_t* whole = cached.engine.render().WholePicture(*cached.camera);
      ASSERT_NE(whole, nullptr);
      plain.Frame();
      plain.camera->RenderWhole();
      const uint8_t* p = cairo_image_surface_get_data(whole);
      EXPECT_TRUE(std::vector<uint8_t>(p, p + size_t(cached.target->stride()) * kSize) ==
                  plain.Bytes())
          << "in the whole picture";
      if (!framesWhileHidden && c.whileHidden == cases[0].whileHidden) {
        EXPECT_EQ(cached.engine.render().stats().renderersDrawn, 0) << "drawn again";
      }
      cached.Frame();
      EXPECT_TRUE(cached.Bytes() == plain.Bytes()) << "on the screen";
    }
}

// A store reads what a camera sees from the kept picture, without drawing into the camera's
// target: the same bytes as rendering the camera whole; nothing when it sees more than one group.
TEST(FinishedElementCache, TheWholePictureOfOneGroupIsItsKeptPictureWithEveryMemberIn) {
  World cached(true), plain(false);
  for (int i = 0; i < 30; ++i)
    Both(cached, plain, i, [](World& w, std::mt19937& r) { w.AddStroke(r); });
  cached.Frame();
  plain.Frame();
  // The newest strokes change, so that they stand outside the picture.
  for (int i = 0; i < 3; ++i) {
    Both(cached, plain, 100 + i, [](World& w, std::mt19937& r) { w.AddStroke(r); });
    cached.Frame();
    plain.Frame();
  }
  plain.camera->RenderWhole();
  const int drawnBefore = int(cached.target->version());
  cairo_surface_t* picture = cached.engine.render().WholePicture(*cached.camera);
  ASSERT_NE(picture, nullptr);
  const int stride = cairo_image_surface_get_stride(picture);
  const uint8_t* whole = cairo_image_surface_get_data(picture);
  EXPECT_EQ(stride, cached.target->stride());
  EXPECT_TRUE(std::vector<uint8_t>(whole, whole + size_t(stride) * kSize) == plain.Bytes());
  EXPECT_EQ(int(cached.target->version()), drawnBefore) << "the target is not drawn into";
  // Asked again, with nothing changed: the same picture, nothing drawn.
  cached.engine.render().ResetStats();
  EXPECT_EQ(cached.engine.render().WholePicture(*cached.camera), picture);
  EXPECT_EQ(cached.engine.render().stats().renderersDrawn, 0);

  // A renderer outside any group in view, or a second group: the camera must be rendered.
  std::mt19937 r(1);
  SceneObject* loose = cached.engine.scene().CreateObject("loose");
  auto* lr = loose->AddComponent<PolylineRenderer>();
  lr->SetPositions({{-0.2f, 0, 1}, {0.2f, 0, 1}});
  EXPECT_EQ(cached.engine.render().WholePicture(*cached.camera), nullptr);
  loose->AddComponent<RenderGroup>();
  EXPECT_EQ(cached.engine.render().WholePicture(*cached.camera), nullptr);
  cached.engine.scene().Destroy(loose);
  EXPECT_NE(cached.engine.render().WholePicture(*cached.camera), nullptr);
}

// The work a camera's new view spends on drawing `lr` (DrawWork for the camera's present view).
int WorkFor(const Camera& cam, const PolylineRenderer& lr) {
  Box area;
  area.Add(0, 0);
  area.Add(cam.pixelWidth(), cam.pixelHeight());
  const double depth = double(lr.ContentZ()) - cam.gameObject().position().z;
  return lr.DrawWork(cam.WorldToDevice(depth) * lr.gameObject().worldMatrix(), area);
}

// A long line back and forth across the middle and up and down the whole picture, as a wavy
// stroke crosses many rows: in view at any height.
std::vector<Vec3> BackAndForth(std::mt19937& rng, int points) {
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<Vec3> out;
  for (int k = 0; k < points; ++k) out.push_back({k % 2 ? 0.3f : -0.3f, 2 * u(rng), 1});
  return out;
}

// What a stroke costs a new view's budget: its points, more for a wider line, and its length
// inside the picture; the same stroke zoomed in costs more where it stays in the picture, and
// what lies outside it costs little more than its points.
TEST(FinishedElementCache, TheWorkOfAStrokeFollowsItsPointsWidthAndLengthInsideThePicture) {
  Engine e(World::Config());
  auto* lr = e.scene().CreateObject("stroke")->AddComponent<PolylineRenderer>();
  std::vector<Vec3> points;
  for (int k = 0; k < 10; ++k) points.push_back({float(k % 2 ? 40 : 8), float(4 * k + 4), 0});
  lr->SetPositions(points);
  lr->set_startWidth(2);
  lr->set_endWidth(2);
  Box picture;
  picture.Add(0, 0);
  picture.Add(kSize, kSize);
  auto work = [&](double scale, double dx) {
    return lr->DrawWork(Affine2{scale, 0, 0, scale, dx, 0}, picture);
  };
  const int plain = work(1, 0), outside = work(1, 10 * kSize);
  EXPECT_GE(outside, 10) << "a unit a point at least";
  EXPECT_LT(outside, plain) << "no length inside the picture";
  EXPECT_GT(work(1.5, 0), plain) << "zoomed in, more of its length inside the picture";
  lr->set_startWidth(400);
  lr->set_endWidth(400);
  EXPECT_GT(work(1, 10 * kSize), outside) << "a wide line's joins";
}

// After a zoom has rested, the pictures of the new view are drawn member by member over frames,
// a budget of drawing work a frame (a member whose work is more than a frame's alone in its
// frame), while the old picture is shown moved and scaled; the view then shows exactly a full
// draw of the new view, whatever happened meanwhile. Each member is drawn once for the new view,
// however tall the picture: the work of the rest frames does not grow with what each member
// crosses.
TEST(FinishedElementCache, TheNewViewAfterAZoomIsDrawnByABudgetOfWorkAFrame) {
  constexpr int kStrokes = 30;
  struct Fixture {
    Engine& e;
    Camera& cam;
    SceneObject& layer;
    std::vector<PolylineRenderer*>& strokes;
  };
  struct Case {
    const char* what;
    int tall;
    float width;  // of every stroke, in world units
    // Done in the middle of the redraw; nothing for null.
    void (*meanwhile)(Fixture&);
  };
  const Case cases[] = {
      {"nothing", kSize, 0.01f, nullptr},
      {"nothing, a tall picture", 8 * kSize, 0.01f, nullptr},
      {"strokes whose work is more than a frame's", kSize, 6.0f, nullptr},
      {"a point of a stroke drawn in already moved", kSize, 0.01f,
       +[](Fixture& f) {
         f.strokes[0]->SetPosition(0, {0.4f, 0.4f, 1});
       }},
      {"a new stroke drawn and growing", kSize, 0.01f,
       +[](Fixture& f) {
         auto* lr = f.e.scene().CreateObject("stroke", &f.layer)->AddComponent<PolylineRenderer>();
         lr->set_sortingOrder(1000);
         lr->SetPositions({{-0.4f, 0.1f, 1}, {0.2f, 0.3f, 1}});
         f.e.Step(0.01);
         lr->set_positionCount(3);
         lr->SetPosition(2, {0.3f, -0.4f, 1});
       }},
      {"the newest stroke undone", kSize, 0.01f,
       +[](Fixture& f) { f.strokes.back()->gameObject().SetActive(false); }},
      {"a stroke drawn in already undone", kSize, 0.01f,
       +[](Fixture& f) { f.strokes[1]->gameObject().SetActive(false); }},
      {"a stroke not drawn in yet undone and done again", kSize, 0.01f,
       +[](Fixture& f) {
         f.strokes[kStrokes - 3]->gameObject().SetActive(false);
         f.e.Step(0.01);
         f.strokes[kStrokes - 3]->gameObject().SetActive(true);
       }},
      {"a second zoom", kSize, 0.01f, +[](Fixture& f) { f.cam.set_fieldOfView(42); }},
      {"a pan", kSize, 0.01f,
       +[](Fixture& f) {
         f.cam.gameObject().set_position({0.05f, -0.03f, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineConfig cfg;
    cfg.screenWidth = kSize;
    cfg.screenHeight = c.tall;
    Engine e(cfg);
    auto target = std::make_shared<RenderTarget>(kSize, c.tall);
    Camera* cam = e.scene().CreateObject("camera")->AddComponent<Camera>();
    cam->set_targetTexture(target);
    cam->cacheFinishedElements = true;
    cam->previewViewChanges = true;
    SceneObject* layer = e.scene().CreateObject("layer");
    layer->AddComponent<RenderGroup>();
    std::mt19937 rng(4);
    std::vector<PolylineRenderer*> strokes;
    for (int i = 0; i < kStrokes; ++i) {
      auto* lr = e.scene().CreateObject("stroke", layer)->AddComponent<PolylineRenderer>();
      lr->set_startColor({0.2f, 0.4f, 0.9f, 0.6f});
      lr->set_endColor(lr->startColor());
      lr->set_startWidth(c.width);
      lr->set_endWidth(c.width);
      lr->set_sortingOrder(i);
      lr->SetPositions(BackAndForth(rng, 20));
      strokes.push_back(lr);
    }
    e.Step(0.01);
    cam->set_fieldOfView(50);  // a zoom
    Fixture f{e, *cam, *layer, strokes};
    int most = 0, total = 0;
    for (PolylineRenderer* lr : strokes) {
      most = std::max(most, WorkFor(*cam, *lr));
      total += WorkFor(*cam, *lr);
    }
    const int budget = RenderSystem::kWorkPerFrame;
    int framesShowingTheOldPicture = 0, drawn = 0;
    bool didMeanwhile = false;
    for (int i = 0; i < 200 && (i == 0 || target->displayTransformed); ++i) {
      if (c.meanwhile && !didMeanwhile && i == Camera::kViewRestFrames + 2) {
        ASSERT_TRUE(target->displayTransformed) << "the redraw is under way";
        c.meanwhile(f);
        didMeanwhile = true;
      }
      e.Step(0.01);
      const auto& stats = e.render().stats();
      drawn += stats.renderersDrawn;
      if (target->displayTransformed) ++framesShowingTheOldPicture;
      EXPECT_LE(stats.newViewWork, std::max(budget, most)) << "at frame " << i;
    }
    ASSERT_FALSE(target->displayTransformed);
    if (!c.meanwhile) {
      // The frame of the zoom and the rest frames, then the frames of drawing, spread by the
      // budget: none drew past it.
      EXPECT_GE(framesShowingTheOldPicture,
                Camera::kViewRestFrames + std::min(total / std::max(budget, most), kStrokes));
      // Each stroke in view once, and the camera's own draw of the newest one.
      EXPECT_LE(drawn, kStrokes + 2) << "strokes drawn for the new view";
    }
    const uint8_t* p = target->FlushedArgb();
    const std::vector<uint8_t> shown(p, p + size_t(target->stride()) * c.tall);
    cam->cacheFinishedElements = false;
    cam->RenderWhole();
    p = target->FlushedArgb();
    EXPECT_TRUE(shown == std::vector<uint8_t>(p, p + size_t(target->stride()) * c.tall));
  }
}

// A page turned to while the zoomed views are still drawn by their budget: the group that
// comes into a view whose picture is not finished is shown meanwhile from a finished picture of
// another view, moved and scaled, and its own picture goes on by the budget instead of every
// member being drawn in that frame; once done, the view shows exactly a full draw.
TEST(FinishedElementCache, AGroupTurnedIntoAViewStillBeingDrawnWaitsForTheBudget) {
  constexpr int kPoints = 20;
  EngineConfig cfg;
  cfg.screenWidth = cfg.screenHeight = kSize;
  Engine e(cfg);
  // The current page's camera at the origin, the page behind's far to the side.
  std::shared_ptr<RenderTarget> targets[2];
  Camera* cams[2];
  SceneObject* layers[2];
  for (int i = 0; i < 2; ++i) {
    targets[i] = std::make_shared<RenderTarget>(kSize, kSize);
    SceneObject* o = e.scene().CreateObject("camera");
    o->set_position({100.0f * i, 0, 0});
    cams[i] = o->AddComponent<Camera>();
    cams[i]->set_targetTexture(targets[i]);
    cams[i]->cacheFinishedElements = true;
    cams[i]->previewViewChanges = true;
    layers[i] = e.scene().CreateObject("layer");
    layers[i]->set_position({100.0f * i, 0, 0});
    layers[i]->AddComponent<RenderGroup>();
  }
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  auto stroke = [&](SceneObject* layer, int order, int points) {
    auto* lr = e.scene().CreateObject("stroke", layer)->AddComponent<PolylineRenderer>();
    lr->set_startColor({0.2f, 0.4f, 0.9f, 0.6f});
    lr->set_endColor(lr->startColor());
    lr->set_sortingOrder(order);
    std::vector<Vec3> line;
    for (int k = 0; k < points; ++k) line.push_back({k % 2 ? 0.3f : -0.3f, u(rng), 1});
    lr->SetPositions(line);
    return lr;
  };
  // One short stroke on the current page, many long ones on the page behind: ten frames of
  // drawing by the budget.
  stroke(layers[0], 0, 2);
  std::vector<PolylineRenderer*> behind;
  const float before = cams[1]->fieldOfView(), zoomed = 50;
  int most = 0;
  for (int perFrame = 1; int(behind.size()) < 10 * perFrame;) {
    behind.push_back(stroke(layers[1], 1 + int(behind.size()), kPoints));
    cams[1]->set_fieldOfView(zoomed);
    most = std::max(most, WorkFor(*cams[1], *behind.back()));
    cams[1]->set_fieldOfView(before);
    perFrame = std::max(1, RenderSystem::kWorkPerFrame / most);
  }
  e.Step(0.01);
  for (Camera* c : cams) c->set_fieldOfView(zoomed);  // a zoom of both views
  // The current view is done at once; the view behind is half way when the page turns back.
  for (int i = 0; i < Camera::kViewRestFrames + 3; ++i) e.Step(0.01);
  ASSERT_FALSE(targets[0]->displayTransformed);
  ASSERT_TRUE(targets[1]->displayTransformed) << "the view behind is still being drawn";
  layers[1]->set_position({0, 0, 0});
  layers[0]->set_position({100, 0, 0});
  int mostDrawn = 0;
  for (int i = 0; i < 10; ++i) {
    e.Step(0.01);
    mostDrawn = std::max(mostDrawn, e.render().stats().renderersDrawn);
    EXPECT_LE(e.render().stats().newViewWork, std::max(RenderSystem::kWorkPerFrame, most));
  }
  EXPECT_LE(mostDrawn, RenderSystem::kWorkPerFrame / most + 2) << "strokes drawn in one frame";
  const uint8_t* p = targets[0]->FlushedArgb();
  const std::vector<uint8_t> shown(p, p + size_t(targets[0]->stride()) * kSize);
  cams[0]->cacheFinishedElements = false;
  cams[0]->RenderWhole();
  p = targets[0]->FlushedArgb();
  EXPECT_TRUE(shown == std::vector<uint8_t>(p, p + size_t(targets[0]->stride()) * kSize));
}

}  // namespace
}  // namespace engine
