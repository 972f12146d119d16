// The onion skin through a whole headless editor: off it shows the one page before as it always
// did; on, the pages before and after in their tints, fainter with distance, the stored ones read
// once and read anew after they were stored again; the kept pictures against a fresh compose
// wherever they could go stale, the worker's screen-sized picture against the small one scaled,
// and a turn without file work on the main thread.
#include "view/onion_skin_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/test_support.h"
#include "engine/platform/file_access.h"

namespace pomelu {
namespace {

using testing::Editor;
constexpr int kPages = 7, kMiddle = 3;

// Page i holds one black horizontal stroke in its own band of the screen.
int BandY(int page) {
  return 40 + 25 * page;
}

void AddDarkStroke(Editor& ed, engine::Vec2 a, engine::Vec2 b) {
  testing::AddStroke(ed, a, b, {0, 0, 0, 1}, 0.04f);
}

void Settle(Editor& ed) {
  for (int i = 0; i < 4 || (Inside(ed).ctx.isSaveingPage && i < 200); ++i) ed.driver->Frame();
}

// Seven pages, each with its stroke; page 3 is current.
struct OnionFixture : ::testing::Test {
  Editor ed;
  Painter& p = ed.painter();
  void SetUp() override {
    for (int i = 0; i < kPages; ++i) {
      if (i > 0) {
        p.OnBtnInsertClick();
        Settle(ed);
      }
      AddDarkStroke(ed, {20, float(BandY(i))}, {100, float(BandY(i))});
      ed.driver->Frame();
    }
    for (int i = kPages - 1; i > kMiddle; --i) {
      p.OnBtnPreviousClick();
      Settle(ed);
    }
    ASSERT_EQ(Inside(p).ctx.cur_p, kMiddle);
  }
  view::OnionSkinView& View() { return *p.gameObject().GetComponent<view::OnionSkinView>(); }
  engine::Color32 At(int x, int y) {
    return ed.driver->ScreenPixels()[size_t(y) * ed.engine->screenWidth() + size_t(x)];
  }
  engine::Color32 Band(int page) { return At(60, BandY(page)); }
};

enum class Look { Paper, Grey, Red, Green, Black };
Look LookOf(engine::Color32 c) {
  const int r = c.r, g = c.g, b = c.b;
  if (r > 245 && g > 245 && b > 245) return Look::Paper;
  if (r < 40 && g < 40 && b < 40) return Look::Black;
  if (r > g + 15 && r > b + 15) return Look::Red;
  if (g > r + 15 && g > b + 10) return Look::Green;
  if (std::abs(r - g) < 8 && std::abs(g - b) < 8) return Look::Grey;
  return Look::Paper;  // anything else fails the expectations below
}
int Darkness(engine::Color32 c) {
  return 3 * 255 - c.r - c.g - c.b;
}

TEST_F(OnionFixture, OffByDefaultShowsThePageBeforeUntintedAtItsFaintness) {
  EXPECT_FALSE(Inside(p).ctx.onionSkin.on);
  EXPECT_FALSE(ed.engine->scene().FindAny("RawImage_Onion")->activeSelf());
  for (int i = 0; i < kPages; ++i) {
    const engine::Color32 c = Band(i);
    if (i == kMiddle) {
      EXPECT_LT(c.r, 40) << "current page";
    } else if (i == kMiddle - 1) {
      // Black at the previous page's faintness over white paper.
      EXPECT_EQ(LookOf(c), Look::Grey) << i;
      EXPECT_NEAR(c.r, 255 * (1 - kPreviousPageAlpha), 6) << i;
    } else {
      EXPECT_EQ(LookOf(c), Look::Paper) << i;
    }
  }
  EXPECT_EQ(View().picturesRead(), 0);  // nothing read from the folder while off
}

TEST_F(OnionFixture, TheSettingsShowThePagesAroundInTheirTintFadingWithDistance) {
  struct Case {
    int before, after;
  } const cases[] = {{1, 1}, {3, 3}, {0, 2}, {2, 0}, {0, 0}};
  for (const Case& k : cases) {
    Inside(p).ctx.onionSkin = {true, k.before, k.after};
    Settle(ed);
    SCOPED_TRACE(::testing::Message() << k.before << " before, " << k.after << " after");
    for (int d = 1; d <= 3; ++d) {
      EXPECT_EQ(LookOf(Band(kMiddle - d)), d <= k.before ? Look::Red : Look::Paper) << -d;
      EXPECT_EQ(LookOf(Band(kMiddle + d)), d <= k.after ? Look::Green : Look::Paper) << d;
    }
    for (int d = 2; d <= k.before; ++d)
      EXPECT_LT(Darkness(Band(kMiddle - d)), Darkness(Band(kMiddle - d + 1))) << -d;
    for (int d = 2; d <= k.after; ++d)
      EXPECT_LT(Darkness(Band(kMiddle + d)), Darkness(Band(kMiddle + d - 1))) << d;
    EXPECT_LT(Band(kMiddle).r, 40) << "the current page stays as drawn";
  }
  // Off again: the described look.
  Inside(p).ctx.onionSkin.on = false;
  Settle(ed);
  EXPECT_EQ(LookOf(Band(kMiddle - 1)), Look::Grey);
  EXPECT_EQ(LookOf(Band(kMiddle + 1)), Look::Paper);
  EXPECT_EQ(LookOf(Band(kMiddle - 2)), Look::Paper);
}

TEST_F(OnionFixture, StoredPagesAreReadOnceAndAnewAfterTheyWereStoredAgain) {
  Inside(p).ctx.onionSkin = {true, 3, 3};
  Settle(ed);
  EXPECT_EQ(View().picturesRead(), 5);  // pages 0, 1, 4, 5, 6; page 2 is live
  Settle(ed);
  Inside(p).ctx.onionSkin.after = 1;
  Settle(ed);
  EXPECT_EQ(View().picturesRead(), 5);  // the kept pictures serve

  // Page 4 gets a second stroke, then is stored again as the page after.
  p.OnBtnNextClick();
  Settle(ed);
  const int high = 215;
  AddDarkStroke(ed, {20, float(high)}, {100, float(high)});
  ed.driver->Frame();
  p.OnBtnPreviousClick();
  Settle(ed);
  ASSERT_EQ(Inside(p).ctx.cur_p, kMiddle);
  EXPECT_EQ(LookOf(At(60, high)), Look::Green);
  EXPECT_EQ(LookOf(Band(kMiddle + 1)), Look::Green);
}

TEST_F(OnionFixture, StoredPagesFollowTheViewsZoomAndPan) {
  Inside(p).ctx.onionSkin = {true, 3, 1};
  Settle(ed);
  const int y = BandY(kMiddle + 1);
  const engine::Vec3 world = Inside(p).ctx.canvasCamera->ScreenToWorldPoint({40, float(y), 1});
  Inside(p).view.distance = 45;  // zoomed in
  Inside(p).view.cameraPosition = {0.05f, -0.04f};
  Settle(ed);
  const engine::Vec3 now = Inside(p).ctx.canvasCamera->WorldToScreenPoint(world);
  ASSERT_GT(std::abs(now.y - y), 8) << "the band moved on screen";
  EXPECT_EQ(LookOf(At(int(now.x), int(std::lround(now.y)))), Look::Green);
  EXPECT_EQ(LookOf(At(int(now.x), y)), Look::Paper);
}

// The pages' own writes run in the background, as in the program, and the onion picture is made
// on its worker: settled once neither is under way.
struct OnionBuildFixture : OnionFixture {
  void SetUp() override {
    OnionFixture::SetUp();
    p.SetWritePagesInBackground(true);
  }
  void SettleAll() {
    for (int i = 0; i < 200; ++i) {
      ed.driver->Frame();
      const EditorContext& c = Inside(p).ctx;
      if (i >= 3 && !c.isSaveingPage && !c.pageWritesPending() && !View().building()) break;
    }
  }
  std::vector<engine::Color32> Screen() { return ed.driver->ScreenPixels(); }
  // The screen as it is now against the screen once every kept picture is forgotten and read and
  // laid anew.
  void ExpectSameAsFreshCompose(const char* what) {
    SettleAll();
    ASSERT_TRUE(ed.engine->scene().FindAny("RawImage_Onion")->activeSelf()) << what;
    const auto kept = Screen();
    View().ForgetPictures();
    SettleAll();
    const auto fresh = Screen();
    ASSERT_EQ(kept.size(), fresh.size());
    size_t differing = 0, first = 0;
    for (size_t i = kept.size(); i-- > 0;)
      if (!(kept[i] == fresh[i])) ++differing, first = i;
    EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first;
  }
};

// Frames enough for the layer views to be drawn anew for a new view.
constexpr int kViewsRedrawn = 60;

// Wherever a kept picture could go stale, the screen is what laying every page anew gives.
TEST_F(OnionBuildFixture, KeptPicturesNeverGoStale) {
  Inside(p).ctx.onionSkin = {true, 3, 3};
  ExpectSameAsFreshCompose("first shown");
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"turned forward", [&] { p.OnBtnNextClick(); }},
      {"turned back", [&] { p.OnBtnPreviousClick(); }},
      {"a stroke on the page after",
       [&] {
         p.OnBtnNextClick();
         SettleAll();
         ed.driver->Drag(0, {30, 205}, {110, 215}, 6);
         ed.driver->Frame(2);
         p.OnBtnPreviousClick();
       }},
      // The page behind is laid into the worker's picture from copies of its views' pictures.
      {"a stroke on the page behind",
       [&] {
         p.OnBtnPreviousClick();
         SettleAll();
         ed.driver->Drag(0, {30, 195}, {110, 200}, 6);
         ed.driver->Frame(2);
         p.OnBtnNextClick();
       }},
      {"the page behind's other layer drawn on",
       [&] {
         p.OnBtnPreviousClick();
         SettleAll();
         p.ChangeCurrentLayer(1);
         ed.driver->Drag(0, {120, 30}, {160, 230}, 6);
         ed.driver->Frame(2);
         p.ChangeCurrentLayer(0);
         p.OnBtnNextClick();
       }},
      {"two turns in one frame",
       [&] {
         p.OnBtnNextClick();
         p.OnBtnNextClick();
         ed.driver->Frame();
         p.OnBtnPreviousClick();
         p.OnBtnPreviousClick();
       }},
      {"only the page behind before",
       [&] {
         Inside(p).ctx.onionSkin = {true, 1, 3};
       }},
      {"a page inserted in the set", [&] { p.OnBtnInsertClick(); }},
      {"the insert undone", [&] { p.OnBtnUndoClick(); }},
      {"the current page deleted", [&] { p.OnBtnDeleteClick(); }},
      {"the delete undone", [&] { p.OnBtnUndoClick(); }},
      {"a page moved inside the set", [&] { EXPECT_TRUE(p.MovePage(kMiddle + 2, kMiddle - 2)); }},
      {"fewer pages",
       [&] {
         Inside(p).ctx.onionSkin = {true, 2, 1};
       }},
      {"more pages again",
       [&] {
         Inside(p).ctx.onionSkin = {true, 3, 3};
       }},
      {"zoomed",
       [&] {
         Inside(p).view.distance = 45;
         Inside(p).view.cameraPosition = {0.05f, -0.04f};
         ed.driver->Frame(kViewsRedrawn);
       }},
      {"back at the start-up view",
       [&] {
         Inside(p).ctx.resetView();
         ed.driver->Frame(kViewsRedrawn);
       }},
  };
  for (const auto& [what, step] : steps) {
    step();
    ExpectSameAsFreshCompose(what);
  }
}

// The worker's picture holds the page behind the current one: its views draw nothing while it
// shows, and the turn's own frame keeps the picture it had. While a page to read is still being
// written, a new page behind is laid at once without that page, which follows once it is in.
TEST_F(OnionBuildFixture, ThePageBehindIsInTheWorkersPicture) {
  Inside(p).ctx.onionSkin = {true, 3, 3};
  SettleAll();
  ASSERT_TRUE(View().showsPageBehind());
  EXPECT_FALSE(Inside(p).ctx.rawImageList[1]->enabled());
  EXPECT_EQ(LookOf(Band(kMiddle - 1)), Look::Red);

  // The frame of the turn shows the picture it had, the new one follows.
  p.OnBtnNextClick();
  ed.driver->Frame();
  EXPECT_TRUE(View().showsPageBehind());
  EXPECT_EQ(LookOf(Band(kMiddle)), Look::Paper) << "the page just left is not in it yet";
  SettleAll();
  EXPECT_EQ(LookOf(Band(kMiddle)), Look::Red);
  EXPECT_EQ(LookOf(Band(kMiddle + 1)), Look::Black);

  // The writes never end here: the pages put away at the turns wait to be read.
  EditorContext& c = Inside(p).ctx;
  const std::function<bool()> writes = c.pageWritesPending;
  c.pageWritesPending = [] { return true; };
  p.OnBtnNextClick();
  ed.driver->Frame(3);
  p.OnBtnNextClick();
  ed.driver->Frame(3);
  ASSERT_EQ(c.cur_p, kMiddle + 3);
  EXPECT_TRUE(View().showsPageBehind());
  EXPECT_FALSE(c.rawImageList[1]->enabled());
  EXPECT_EQ(LookOf(Band(kMiddle + 2)), Look::Red) << "the new page behind";
  EXPECT_EQ(LookOf(Band(kMiddle + 3)), Look::Black);
  EXPECT_EQ(LookOf(Band(kMiddle + 1)), Look::Paper) << "the page put away, not read yet";
  c.pageWritesPending = writes;
  SettleAll();
  EXPECT_EQ(LookOf(Band(kMiddle + 1)), Look::Red);
  ExpectSameAsFreshCompose("its files in");
}

// Wherever the view rests with the page over the whole screen, the screen shows the screen-sized
// picture the worker drew; it gives the screen the small picture drawn scaled would, at the
// start-up view and zoomed in.
TEST_F(OnionBuildFixture, TheScreenSizedPictureShowsWhatTheSmallOneScaledWould) {
  Inside(p).ctx.onionSkin = {true, 3, 3};
  const auto both = [&](const char* what) {
    SettleAll();
    EXPECT_TRUE(View().showsScreenPicture()) << what;
    const auto screenPicture = Screen();
    View().makeScreenPicture = false;
    View().ForgetPictures();
    SettleAll();
    EXPECT_FALSE(View().showsScreenPicture()) << what;
    EXPECT_TRUE(Screen() == screenPicture) << what;
    View().makeScreenPicture = true;
    return screenPicture;
  };
  const auto startUp = both("at the start-up view");
  Inside(p).view.distance = 45;
  Inside(p).view.cameraPosition = {0.05f, -0.04f};
  ed.driver->Frame(kViewsRedrawn);
  both("zoomed in and moved");
  // Zoomed out the paper frames the page in grey: the screen draws it, and the small picture.
  Inside(p).view.distance = 90;
  ed.driver->Frame(kViewsRedrawn);
  SettleAll();
  EXPECT_FALSE(View().showsScreenPicture());
  Inside(p).ctx.resetView();
  ed.driver->Frame(kViewsRedrawn);
  SettleAll();
  EXPECT_TRUE(View().showsScreenPicture());
  EXPECT_TRUE(Screen() == startUp);
}

// A turn reads the page that comes into reach on the worker: the main thread touches no file in
// its frames, and the frame of the turn shows the picture it had until the new one is ready.
TEST_F(OnionBuildFixture, ATurnReadsNoFileOnTheMainThread) {
  Inside(p).ctx.onionSkin = {true, 3, 3};
  SettleAll();
  const int read = View().picturesRead();
  {
    engine::MainThreadFileWatch watch;
    p.OnBtnNextClick();
    SettleAll();
    p.OnBtnPreviousClick();
    SettleAll();
    std::string seen;
    for (const auto& a : watch.accesses())
      seen += std::string("\n  ") + engine::FileOpName(a.op) + " " + a.path;
    EXPECT_TRUE(seen.empty()) << "file work on the main thread in a frame:" << seen;
  }
  // Each turn read the page just put away, and only that one.
  EXPECT_EQ(View().picturesRead(), read + 2);
  EXPECT_EQ(LookOf(Band(kMiddle + 2)), Look::Green);
  EXPECT_EQ(LookOf(Band(kMiddle - 2)), Look::Red);
}

}  // namespace
}  // namespace pomelu

namespace pomelu::view {
namespace {

// The onion picture is laid in bands of rows: every row is laid, whatever the height (fewer rows
// than bands, or a height the bands do not divide), and a page laid over another covers it by
// its own coverage.
TEST(ComposeOnion, EveryRowIsLaidAtAnyHeight) {
  const engine::Color red{1, 0, 0, 255}, green{0, 1, 0, 255};
  for (int height : {1, 2, 3, 5, 7, 9}) {
    const int width = 3;
    OnionPicture full{width, height, std::vector<uint8_t>(size_t(width) * height, 1)};
    OnionPicture left{width, height, std::vector<uint8_t>(size_t(width) * height, 0)};
    for (int y = 0; y < height; ++y) left.coverage[size_t(y) * width] = 1;
    const auto out = ComposeOnion({{&full, red}, {&left, green}}, width, height);
    ASSERT_EQ(out.size(), size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const engine::Color32 want =
            x == 0 ? engine::Color32{0, 255, 0, 255} : engine::Color32{255, 0, 0, 255};
        EXPECT_EQ(out[size_t(y) * width + x], want)
            << "height " << height << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace pomelu::view
