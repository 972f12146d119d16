// The render system through the real frame loop, on targets of a few pixels: overlapping sprites
// by sorting order, redrawing only where something changed, clearing what was removed, idle
// frames that draw nothing, and the moved-and-scaled picture shown while a camera's view moves.
#include "engine/render/render_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/testing/pixel_grid.h"

namespace engine {
namespace {

using Grid = std::vector<std::string>;
using engine::testing::PixelsMatchGrid;

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kYellow{255, 255, 0, 255};
// Painted over a whole target before a change: wherever it survives, nothing was redrawn.
constexpr Color32 kMarker{0, 255, 0, 255};
const testing::PixelLegend kLegend = {{'.', {0, 0, 0, 0}}, {'R', kRed},    {'B', kBlue},
                                      {'W', kWhite},       {'Y', kYellow}, {'g', kMarker}};

// A camera at the origin with a 90° view into a square target of `size` pixels. At depth
// size / 2 one world unit is one pixel, so sprites of one texture pixel per unit are placed by
// the pixel: the sprite at pixel (x, y) covers the pixels from (x, y) up and to the right.
struct RenderScene {
  explicit RenderScene(int size) : size(size), engine(Config(size)) {
    SceneObject* o = scene().CreateObject("camera");
    camera = o->AddComponent<Camera>();
    camera->set_fieldOfView(90);
    camera->set_targetTexture(target);
  }
  static EngineConfig Config(int size) {
    EngineConfig c;
    c.screenWidth = c.screenHeight = size;
    return c;
  }
  Scene& scene() { return engine.scene(); }
  // A sprite of w × h texture pixels of one colour with its pivot at the bottom left.
  SpriteRenderer* AddSprite(const std::string& name, Color32 color, int x, int y, int w, int h,
                            SceneObject* parent = nullptr) {
    auto tex = std::make_shared<Texture>(w, h);
    tex->Fill(color);
    tex->Apply();
    SceneObject* o = scene().CreateObject(name, parent);
    auto* r = o->AddComponent<SpriteRenderer>();
    r->set_sprite(Sprite::Create(tex, {0, 0, w, h}, {0, 0}, 1));
    PlaceAt(o, x, y);
    return r;
  }
  void PlaceAt(SceneObject* o, int x, int y) {
    Vec3 base = o->parent() ? o->parent()->position() : Vec3{};
    o->set_position({x - size / 2.0f + base.x, y - size / 2.0f + base.y, size / 2.0f});
  }
  void Frame() { engine.Step(0.01); }
  const RenderSystem::Stats& stats() { return engine.render().stats(); }
  // Paints the whole target with the marker colour, behind the render system's back.
  void PaintMarker() {
    cairo_t* cr = cairo_create(target->surface());
    Color c = Color::FromColor32(kMarker);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target->surface());
  }
  ::testing::AssertionResult Shows(const Grid& grid) {
    return PixelsMatchGrid(target->ReadPixels(), size, grid, kLegend);
  }

  int size;
  Engine engine;
  std::shared_ptr<RenderTarget> target = std::make_shared<RenderTarget>(size, size);
  Camera* camera = nullptr;
};

// ----- sorting order -------------------------------------------------------------------------

const Grid kRedOnTop = {
    "........",  //
    ".RRRR...",  //
    ".RRRR...",  //
    ".RRRRBB.",  //
    ".RRRRBB.",  //
    "...BBBB.",  //
    "...BBBB.",  //
    "........",
};
const Grid kBlueOnTop = {
    "........",  //
    ".RRRR...",  //
    ".RRRR...",  //
    ".RRBBBB.",  //
    ".RRBBBB.",  //
    "...BBBB.",  //
    "...BBBB.",  //
    "........",
};

TEST(RenderSortingOrder, TheHigherOfTwoOverlappingSpritesIsOnTopAndSwappingSwapsThem) {
  struct Order {
    int layer, order;
  };
  struct Case {
    const char* what;
    Order red, blue;
    bool redOnTop;
  } cases[] = {
      {"red higher", {0, 1}, {0, 0}, true},
      {"blue higher", {0, -1}, {0, 3}, false},
      {"the sorting layer counts before the order", {1, -5}, {0, 5}, true},
  };
  for (const auto& c : cases) {
    RenderScene s(8);
    SpriteRenderer* red = s.AddSprite("red", kRed, 1, 3, 4, 4);
    SpriteRenderer* blue = s.AddSprite("blue", kBlue, 3, 1, 4, 4);
    auto order = [](SpriteRenderer* r, Order o) {
      r->set_sortingLayer(o.layer);
      r->set_sortingOrder(o.order);
    };
    order(red, c.red);
    order(blue, c.blue);
    s.Frame();
    EXPECT_TRUE(s.Shows(c.redOnTop ? kRedOnTop : kBlueOnTop)) << c.what;
    order(red, c.blue);
    order(blue, c.red);
    s.Frame();
    EXPECT_TRUE(s.Shows(c.redOnTop ? kBlueOnTop : kRedOnTop)) << c.what << ", swapped";
  }
}

// A sprite or a line squeezed to no width (a handle dragged across its target's centre) draws
// nothing, and everything drawn after it in the same frame still shows: a flat transform must
// never reach the drawing context, where it would stop all further drawing there (and leak).
TEST(RenderSortingOrder, ATargetSqueezedFlatDrawsNothingAndTheRestStillShows) {
  const Grid blueOnly = {
      "........",  //
      "........",  //
      "........",  //
      "...BBBB.",  //
      "...BBBB.",  //
      "...BBBB.",  //
      "...BBBB.",  //
      "........",
  };
  for (const Vec3 scale : {Vec3{0, 1, 1}, Vec3{1, 0, 1}, Vec3{0, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << scale.x << " x " << scale.y);
    RenderScene s(8);
    SpriteRenderer* red = s.AddSprite("red", kRed, 1, 3, 4, 4);
    red->gameObject().set_localScale(scale);
    SceneObject* lineObj = s.scene().CreateObject("line");
    s.PlaceAt(lineObj, 0, 0);
    auto* line = lineObj->AddComponent<PolylineRenderer>();
    line->SetPositions({{1, 7, 0}, {7, 7, 0}});
    line->set_startWidth(2);
    line->set_endWidth(2);
    line->set_startColor(Color::FromColor32(kRed));
    line->set_endColor(Color::FromColor32(kRed));
    lineObj->set_localScale(scale);
    s.AddSprite("blue", kBlue, 3, 1, 4, 4);  // made later: drawn after the flat ones
    s.Frame();
    EXPECT_TRUE(s.Shows(blueOnly));
  }
}

TEST(RenderSortingOrder, OfEqualOrdersTheSpriteMadeLaterIsOnTopEveryFrame) {
  RenderScene s(8);
  s.AddSprite("red", kRed, 1, 3, 4, 4);
  SpriteRenderer* blue = s.AddSprite("blue", kBlue, 3, 1, 4, 4);
  s.Frame();
  EXPECT_TRUE(s.Shows(kBlueOnTop));
  // A partial redraw of the overlap keeps the same order as the first full one.
  blue->set_color({1, 1, 1, 0.999f});
  blue->set_color({1, 1, 1, 1});
  s.Frame();
  EXPECT_TRUE(s.Shows(kBlueOnTop));
}

// ----- dirty areas ---------------------------------------------------------------------------

// Redraws may spill a few pixels past a drawn box, for antialiasing and rounding: the '?' cells.
TEST(RenderSortingOrder, AnErasingSpriteTakesAwayWhatLiesBeneathItDownToTransparent) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "finished elements kept" : "drawn anew");
    RenderScene s(8);
    s.camera->cacheFinishedElements = cache;
    s.AddSprite("blue", kBlue, 0, 0, 8, 8)->set_sortingOrder(0);
    SpriteRenderer* hole = s.AddSprite("hole", kWhite, 2, 2, 4, 3);
    hole->set_sortingOrder(1);
    hole->erases = true;
    s.Frame();
    EXPECT_TRUE(s.Shows({
        "BBBBBBBB",  //
        "BBBBBBBB",  //
        "BBBBBBBB",  //
        "BB....BB",  //
        "BB....BB",  //
        "BB....BB",  //
        "BBBBBBBB",  //
        "BBBBBBBB",
    }));
    // Alone and covering the target pixel for pixel, it is still no picture to show: nothing is
    // beneath it, so nothing shows.
    RenderScene alone(8);
    alone.camera->cacheFinishedElements = cache;
    alone.AddSprite("patch", kWhite, 0, 0, 8, 8)->erases = true;
    alone.Frame();
    for (Color32 c : alone.target->ReadPixels()) EXPECT_EQ(c.a, 0);
  }
}

TEST(RenderDirtyAreas, AMovedSpriteRedrawsOnlyWhereItWasAndWhereItIs) {
  RenderScene s(16);
  SpriteRenderer* red = s.AddSprite("red", kRed, 4, 4, 2, 2);
  s.AddSprite("far", kBlue, 13, 13, 2, 2);
  s.Frame();
  s.PaintMarker();
  s.PlaceAt(&red->gameObject(), 6, 4);
  s.Frame();
  EXPECT_TRUE(s.Shows({
      "gggggggggggggggg",  //
      "gggggggggggggggg",  // the far sprite is not drawn again: the marker covers it
      "gggggggggggggggg",  //
      "gggggggggggggggg",  //
      "gggggggggggggggg",  //
      "gggggggggggggggg",  //
      "gggggggggggggggg",  //
      "g??????????ggggg",  //
      "g??????????ggggg",  //
      "g??????????ggggg",  //
      "g???..RR???ggggg",  // where it was is cleared, where it is shows it
      "g???..RR???ggggg",  //
      "g??????????ggggg",  //
      "g??????????ggggg",  //
      "g??????????ggggg",  //
      "gggggggggggggggg",
  }));
  EXPECT_EQ(s.stats().camerasRendered, 1);
  EXPECT_EQ(s.stats().renderersDrawn, 1);
  EXPECT_GT(s.stats().pixelsRedrawn, 0);
  EXPECT_LE(s.stats().pixelsRedrawn, 10 * 8);  // the '?' box
}

TEST(RenderDirtyAreas, ASpriteChangedInPlaceRedrawsOnlyItsOwnArea) {
  // The sprite at (1, 1) was white; the '?' cells may be redrawn.
  const Grid redrawnYellow = {
      "gggggggg",  //
      "gggggggg",  //
      "??????gg",  //
      "??????gg",  //
      "??????gg",  //
      "?YY???gg",  //
      "?YY???gg",  //
      "??????gg",
  };
  const Grid untouched = {
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",  //
      "gggggggg",
  };
  struct Case {
    const char* what;
    std::function<void(SpriteRenderer*)> change;
    const Grid& want;
  } cases[] = {
      {"tinted",
       [](SpriteRenderer* r) {
         r->set_color({1, 1, 0, 1});
       },
       redrawnYellow},
      {"new pixels applied",
       [](SpriteRenderer* r) {
         r->sprite().texture->Fill(kYellow);
         r->sprite().texture->Apply();
       },
       redrawnYellow},
      {"new pixels not applied yet", [](SpriteRenderer* r) { r->sprite().texture->Fill(kYellow); },
       untouched},
      {"its parent moved there and back",
       [](SpriteRenderer* r) {
         SceneObject* p = r->gameObject().parent();
         p->set_localPosition({3, 0, 0});
         p->set_localPosition({0, 0, 0});
         r->set_color({1, 1, 0, 1});
       },
       redrawnYellow},
  };
  for (const auto& c : cases) {
    RenderScene s(8);
    SceneObject* holder = s.scene().CreateObject("holder");
    SpriteRenderer* r = s.AddSprite("white", kWhite, 1, 1, 2, 2, holder);
    s.Frame();
    s.PaintMarker();
    c.change(r);
    s.Frame();
    EXPECT_TRUE(s.Shows(c.want)) << c.what;
  }
}

TEST(RenderDirtyAreas, ARemovedSpriteLeavesBackgroundAndComesBackWhenRestored) {
  const Grid both = {
      "........",  //
      ".....BB.",  //
      ".....BB.",  //
      "........",  //
      "........",  //
      ".RR.....",  //
      ".RR.....",  //
      "........",
  };
  const Grid blueOnly = {
      "........",  //
      ".....BB.",  //
      ".....BB.",  //
      "........",  //
      "........",  //
      "........",  //
      "........",  //
      "........",
  };
  struct Ways {
    const char* what;
    std::function<void(Scene&, SpriteRenderer*)> remove;
    std::function<void(SpriteRenderer*)> restore;  // none: gone for good
  } cases[] = {
      {"object destroyed", [](Scene& s, SpriteRenderer* r) { s.Destroy(&r->gameObject()); }, {}},
      {"parent destroyed",
       [](Scene& s, SpriteRenderer* r) { s.Destroy(r->gameObject().parent()); },
       {}},
      {"object inactive", [](Scene&, SpriteRenderer* r) { r->gameObject().SetActive(false); },
       [](SpriteRenderer* r) { r->gameObject().SetActive(true); }},
      {"parent inactive",
       [](Scene&, SpriteRenderer* r) { r->gameObject().parent()->SetActive(false); },
       [](SpriteRenderer* r) { r->gameObject().parent()->SetActive(true); }},
      {"renderer disabled", [](Scene&, SpriteRenderer* r) { r->set_enabled(false); },
       [](SpriteRenderer* r) { r->set_enabled(true); }},
  };
  for (const auto& c : cases) {
    RenderScene s(8);
    SceneObject* holder = s.scene().CreateObject("holder");
    SpriteRenderer* red = s.AddSprite("red", kRed, 1, 1, 2, 2, holder);
    s.AddSprite("blue", kBlue, 5, 5, 2, 2);
    s.Frame();
    ASSERT_TRUE(s.Shows(both)) << c.what;
    c.remove(s.scene(), red);
    s.Frame();
    EXPECT_TRUE(s.Shows(blueOnly)) << c.what;
    if (!c.restore) continue;
    c.restore(red);
    s.Frame();
    EXPECT_TRUE(s.Shows(both)) << c.what << ", restored";
  }
}

TEST(RenderDirtyAreas, AFrameWithoutChangesInViewDrawsNothing) {
  struct Sprites {
    SpriteRenderer *inView, *outside, *behind;
  };
  auto move = [](SpriteRenderer* r, Vec3 by) {
    r->gameObject().set_localPosition(r->gameObject().localPosition() + by);
  };
  struct Case {
    const char* what;
    std::function<void(RenderScene&, const Sprites&)> act;
  } cases[] = {
      {"nothing", [](RenderScene&, const Sprites&) {}},
      {"the same position again",
       [](RenderScene& s, const Sprites& o) { s.PlaceAt(&o.inView->gameObject(), 1, 1); }},
      {"the same colour and order again",
       [](RenderScene&, const Sprites& o) {
         o.inView->set_color({1, 1, 1, 1});
         o.inView->set_sortingOrder(o.inView->sortingOrder());
       }},
      {"a sprite outside the view moved",
       [&](RenderScene&, const Sprites& o) {
         move(o.outside, {0, 50, 0});
       }},
      {"a sprite behind the camera moved",
       [&](RenderScene&, const Sprites& o) {
         move(o.behind, {1, 0, 0});
         o.behind->set_color({1, 0, 0, 1});
       }},
  };
  for (const auto& c : cases) {
    RenderScene s(8);
    Sprites o{s.AddSprite("in view", kWhite, 1, 1, 2, 2),
              s.AddSprite("outside", kWhite, 100, 0, 2, 2),
              s.AddSprite("behind", kWhite, 1, 1, 2, 2)};
    move(o.behind, {0, 0, -8});
    s.Frame();
    c.act(s, o);
    s.Frame();
    EXPECT_EQ(s.stats().camerasRendered, 0) << c.what;
    EXPECT_EQ(s.stats().pixelsRedrawn, 0) << c.what;
    EXPECT_EQ(s.stats().renderersDrawn, 0) << c.what;
  }
}

// ----- a view that moves ---------------------------------------------------------------------

// A camera that previews view changes, with a red sprite of 2 × 2 pixels in the middle of its
// 16-pixel target, on the canvas plane one unit in front (8 pixels a unit at the start).
struct PreviewScene : RenderScene {
  PreviewScene() : RenderScene(16) {
    camera->previewViewChanges = true;
    SpriteRenderer* r = AddSprite("red", kRed, 7, 7, 2, 2);
    r->set_sprite(Sprite::Create(r->sprite().texture, {0, 0, 2, 2}, {0, 0}, 8));
    r->gameObject().set_position({-1 / 8.0f, -1 / 8.0f, 1});
    sprite = r;
  }
  void Pan(float dx, float dy) {
    SceneObject& o = camera->gameObject();
    o.set_localPosition(o.localPosition() + Vec3{dx, dy, 0});
  }
  SpriteRenderer* sprite;
};

const Grid kPreviewStart = {
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    ".......RR.......",  //
    ".......RR.......",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",
};

TEST(RenderViewPreview, WhileTheViewMovesTheLastPictureIsShownMovedAndScaled) {
  // tan(26.565°) = 0.5: half the 90° view, twice the pixels a unit.
  const float kTwiceAsNear = float(2 * std::atan(0.5) * 180 / 3.14159265358979323846);
  struct Case {
    const char* what;
    Vec2 pan;  // world units
    float fieldOfView;
    Affine2 shown;
  } cases[] = {
      // A unit is 8 pixels on the canvas plane: the picture moves against the camera.
      {"pan right", {0.5f, 0}, 90, {1, 0, 0, 1, -4, 0}},
      {"pan up", {0, 0.25f}, 90, {1, 0, 0, 1, 0, 2}},           // device rows run downwards
      {"zoom in", {0, 0}, kTwiceAsNear, {2, 0, 0, 2, -8, -8}},  // about the middle
      {"zoom in and pan", {0.25f, 0}, kTwiceAsNear, {2, 0, 0, 2, -12, -8}},
  };
  for (const auto& c : cases) {
    PreviewScene s;
    s.Frame();
    ASSERT_TRUE(s.Shows(kPreviewStart));
    s.Pan(c.pan.x, c.pan.y);
    s.camera->set_fieldOfView(c.fieldOfView);
    s.Frame();
    EXPECT_EQ(s.stats().camerasRendered, 0) << c.what;
    EXPECT_TRUE(s.Shows(kPreviewStart)) << c.what;
    ASSERT_TRUE(s.target->displayTransformed) << c.what;
    const Affine2& m = s.target->displayTransform;
    const double got[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    const double want[] = {c.shown.xx, c.shown.yx, c.shown.xy, c.shown.yy, c.shown.x0, c.shown.y0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << c.what << ", term " << i;
  }
}

TEST(RenderViewPreview, TheViewIsDrawnAnewOnlyAfterItRestedForSomeFrames) {
  PreviewScene s;
  s.Frame();
  // Moving on every frame: never drawn, whatever the number of frames.
  for (int i = 0; i < 3 * Camera::kViewRestFrames; ++i) {
    s.Pan(0.25f / (3 * Camera::kViewRestFrames), 0);
    s.Frame();
    ASSERT_EQ(s.stats().camerasRendered, 0) << "moving, frame " << i;
  }
  for (int rest = 1; rest < Camera::kViewRestFrames; ++rest) {
    s.Frame();
    ASSERT_EQ(s.stats().camerasRendered, 0) << "rest frame " << rest;
    ASSERT_TRUE(s.target->displayTransformed);
  }
  s.Frame();
  EXPECT_EQ(s.stats().camerasRendered, 1);
  EXPECT_EQ(s.stats().pixelsRedrawn, 16 * 16);
  EXPECT_FALSE(s.target->displayTransformed);
  EXPECT_TRUE(s.Shows({
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      ".....RR.........",  //
      ".....RR.........",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",
  }));
}

TEST(RenderViewPreview, AViewBackWhereItWasDrawnShowsThePictureAsItIs) {
  PreviewScene s;
  s.Frame();
  s.Pan(0.5f, 0);
  s.Frame();
  ASSERT_TRUE(s.target->displayTransformed);
  s.Pan(-0.5f, 0);
  s.Frame();
  EXPECT_FALSE(s.target->displayTransformed);
  EXPECT_EQ(s.stats().pixelsRedrawn, 0);
  EXPECT_TRUE(s.Shows(kPreviewStart));
}

TEST(RenderViewPreview, ChangesMadeWhileTheViewWasAwayAreDrawnWhenItComesBack) {
  PreviewScene s;
  s.Frame();
  s.Pan(0.5f, 0);
  s.Frame();
  s.sprite->gameObject().set_localPosition(s.sprite->gameObject().localPosition() +
                                           Vec3{0.5f, 0, 0});  // 4 pixels right
  s.Frame();
  s.Pan(-0.5f, 0);
  s.Frame();
  EXPECT_TRUE(s.Shows({
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "...........RR...",  //
      "...........RR...",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",
  }));
}

TEST(RenderViewPreview, ACameraThatDoesNotPreviewDrawsTheNewViewAtOnce) {
  PreviewScene s;
  s.camera->previewViewChanges = false;
  s.Frame();
  s.Pan(0.25f, 0);
  s.Frame();
  EXPECT_FALSE(s.target->displayTransformed);
  EXPECT_EQ(s.stats().pixelsRedrawn, 16 * 16);
  EXPECT_TRUE(s.Shows({
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      ".....RR.........",  //
      ".....RR.........",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",
  }));
}

}  // namespace
}  // namespace engine
