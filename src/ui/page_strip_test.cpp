// The page strip on a whole editor: showing it, a tap that makes a page current through the page
// window, a drag that scrolls, thumbnails from the stored pictures.
#include "ui/page_strip.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

PageStrip& StripOf(Editor& ed) {
  engine::SceneObject* o = ed.driver->FindInterfaceObject("PageStrip");
  EXPECT_NE(o, nullptr);
  return *o->GetComponent<PageStrip>();
}

void Settle(Editor& ed) {
  for (int i = 0; i < 200 && (ed.painter().ctx.isSaveingPage || ed.painter().store.writing()); ++i)
    ed.driver->Frame();
  ed.driver->Frame(3);
}

int LiveCount(Painter& p) {
  int n = 0;
  for (auto& page : p.ctx.PageList) n += page->container() != nullptr;
  return n;
}

// A point `x` pixels from the strip's left edge, at its middle height, on screen.
engine::Vec2 OnStrip(PageStrip& strip, float x) {
  const engine::Box b = strip.bar->GetComponent<engine::RectTransform>()->ScreenBox();
  return {float(b.x0 + x), float((b.y0 + b.y1) / 2)};
}

void TapAt(Editor& ed, engine::Vec2 p) {
  ed.driver->Down(0, p);
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame();
}

TEST(PageStrip, OffByDefaultAndTheMoreButtonTogglesItIntoThePreferences) {
  Editor ed;
  ed.driver->Frame();
  PageStrip& strip = StripOf(ed);
  EXPECT_FALSE(strip.shown());
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ed.driver->Frame();
  ASSERT_TRUE(ed.driver->Tap("Btn_PageStrip"));
  ed.driver->Frame();
  EXPECT_TRUE(strip.shown());
  EXPECT_EQ(ed.engine->preferences().GetInt(PageStrip::kPreference), 1);
  // Hidden during a play, back after it.
  ed.painter().ctx.play_flag = true;
  ed.driver->Frame();
  EXPECT_FALSE(strip.shown());
  ed.painter().ctx.play_flag = false;
  ed.driver->Frame();
  EXPECT_TRUE(strip.shown());
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ed.driver->Frame();
  ASSERT_TRUE(ed.driver->Tap("Btn_PageStrip"));
  ed.driver->Frame();
  EXPECT_FALSE(strip.shown());
  EXPECT_EQ(ed.engine->preferences().GetInt(PageStrip::kPreference), 0);
}

TEST(PageStrip, TapJumpsToTheTappedPageAndADragScrolls) {
  Editor ed;
  Painter& p = ed.painter();
  constexpr int kPages = 40;
  for (int i = 1; i < kPages; ++i) p.OnBtnInsertClick();
  Settle(ed);
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(2);
  ASSERT_TRUE(strip.shown());
  ASSERT_EQ(p.ctx.cur_p, kPages - 1);
  // The current (last) page is in view, highlighted; far more pages than places.
  const PageStripLayout& l = strip.layout;
  ASSERT_GT(l.MaxOffset(), 0);
  EXPECT_FLOAT_EQ(l.offset, l.MaxOffset());
  const size_t pool = strip.slots.size();
  EXPECT_LT(pool, size_t(kPages));
  int highlighted = 0;
  for (const PageStrip::Slot& s : strip.slots)
    if (s.object->activeSelf() && s.current) {
      ++highlighted;
      EXPECT_EQ(s.page, kPages - 1);
    }
  EXPECT_EQ(highlighted, 1);

  // A tap on the leftmost place in view jumps to its page through the page window.
  const int first = l.FirstVisible();
  const float x = (first + 0.5f) * l.slot - l.offset;
  ASSERT_EQ(l.PageAt(x), first);
  TapAt(ed, OnStrip(strip, x));
  Settle(ed);
  EXPECT_EQ(p.ctx.cur_p, first);
  EXPECT_EQ(p.ctx.currentPage, p.ctx.PageList[first].get());
  EXPECT_LE(LiveCount(p), 2);

  // A drag to the right shows earlier pages; the row never goes past its first page.
  const float before = l.offset;
  ed.driver->Drag(0, OnStrip(strip, 20), OnStrip(strip, 60), 8);
  ed.driver->Frame();
  EXPECT_EQ(p.ctx.cur_p, first) << "a drag is no tap";
  EXPECT_NEAR(l.offset, std::max(0.0f, before - 40), 1);
  EXPECT_LT(l.FirstVisible(), first);
  ed.driver->Drag(0, OnStrip(strip, 10), OnStrip(strip, 110), 8);
  ed.driver->Drag(0, OnStrip(strip, 10), OnStrip(strip, 110), 8);
  ed.driver->Drag(0, OnStrip(strip, 10), OnStrip(strip, 110), 8);
  ed.driver->Frame();
  EXPECT_EQ(l.offset, 0);
  EXPECT_EQ(strip.slots.size(), pool) << "the slots are reused, never added";

  // Page 0 is now the first in view; a tap on it makes it current, drag or not in between.
  TapAt(ed, OnStrip(strip, 0.5f * l.slot));
  Settle(ed);
  EXPECT_EQ(p.ctx.cur_p, 0);
  EXPECT_LE(LiveCount(p), 2);
  for (const PageStrip::Slot& s : strip.slots)
    if (s.object->activeSelf()) {
      EXPECT_EQ(s.current, s.page == 0);
    }

  // Refused while a page is written, like every page operation.
  p.ctx.isSaveingPage = true;
  strip.TapAt(2.5f * l.slot);
  p.ctx.isSaveingPage = false;
  Settle(ed);
  EXPECT_EQ(p.ctx.cur_p, 0);
}

TEST(PageStrip, ThumbnailsComeFromTheStoredPicturesAndAreKept) {
  Editor ed;
  Painter& p = ed.painter();
  // Ink all over page 0's first layer, then two more pages so that page 0 is stored.
  auto& tex = *p.ctx.currentPage->layers[0].texture;
  tex.Fill({200, 30, 30, 255});
  tex.Apply();
  p.ctx.currentPage->SetUpdate(true, 0);
  ed.driver->Frame(2);
  projects::PageThumbnails& thumbs = p.thumbnails;
  auto expectRed = [](const std::shared_ptr<engine::Texture>& t) {
    ASSERT_NE(t, nullptr);
    const engine::Color32 c = t->pixels()[t->pixels().size() / 2];
    EXPECT_GT(c.a, 200);
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 80);
  };
  // Live: from the views that show it.
  expectRed(thumbs.Make(0));
  thumbs.Clear();
  p.OnBtnInsertClick();
  Settle(ed);
  p.OnBtnInsertClick();
  Settle(ed);
  p.store.FinishWrites();
  ASSERT_EQ(p.ctx.PageList[0]->container(), nullptr) << "page 0 is stored";
  EXPECT_EQ(thumbs.Find(0), nullptr);
  std::shared_ptr<engine::Texture> t0 = thumbs.Make(0);
  expectRed(t0);
  EXPECT_EQ(t0->width(), thumbs.width());
  EXPECT_EQ(thumbs.Make(0), t0) << "made once, then kept";
  EXPECT_EQ(thumbs.Find(0), t0);
  // A stroke on the live current page shows in its thumbnail once it is finished.
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(3);
  auto inked = [&](int page) {
    int n = 0;
    if (auto t = thumbs.Find(page))
      for (const engine::Color32& c : t->pixels()) n += c.a > 0;
    return n;
  };
  const int cur = p.ctx.cur_p;
  ASSERT_NE(thumbs.Find(cur), nullptr);
  EXPECT_EQ(inked(cur), 0);
  ed.driver->Drag(0, {20, 60}, {100, 180}, 10);
  ed.driver->Frame(3);
  EXPECT_GT(inked(cur), 3);
  // A page never stored and not in view is blank.
  std::shared_ptr<engine::Texture> t1 = thumbs.Make(1);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->pixels()[t1->pixels().size() / 2].a, 0);

  // Beyond the most kept, the one used longest ago goes.
  strip.SetEnabled(false);
  ed.driver->Frame();
  thumbs.Clear();
  thumbs.maxKept = 2;
  thumbs.Make(0);
  thumbs.Make(1);
  thumbs.Find(0);
  thumbs.Make(2);
  EXPECT_EQ(thumbs.size(), 2u);
  EXPECT_NE(thumbs.Find(0), nullptr);
  EXPECT_EQ(thumbs.Find(1), nullptr);
  EXPECT_NE(thumbs.Find(2), nullptr);
}

// The current page's thumbnail follows the page's changes, also those that leave the number of
// its elements and undone steps as it was: an undo shows the page without the stroke, a redo
// with it again, each once the views have drawn it; from the buttons (a finger) and from the
// keys (none, so the change and the views' drawing come in the same frame).
TEST(PageStrip, TheCurrentPagesThumbnailFollowsUndoAndRedo) {
  Editor ed;
  Painter& p = ed.painter();
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(3);
  projects::PageThumbnails& thumbs = p.thumbnails;
  const int cur = p.ctx.cur_p;
  auto inked = [&] {
    int n = 0;
    if (auto t = thumbs.Find(cur))
      for (const engine::Color32& c : t->pixels()) n += c.a > 0;
    return n;
  };
  ASSERT_NE(thumbs.Find(cur), nullptr);
  EXPECT_EQ(inked(), 0);
  ed.driver->Drag(0, {20, 60}, {100, 180}, 10);
  ed.driver->Frame(3);
  const int stroke = inked();
  EXPECT_GT(stroke, 3);
  auto key = [&](engine::Key k) {
    engine::Input& in = ed.engine->input();
    in.SetModifiers(true, false);
    in.FeedKey(k, true);
    ed.driver->Frame();
    in.FeedKey(k, false);
    in.SetModifiers(false, false);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool shown;
  } const steps[] = {
      {"undo button", [&] { ASSERT_TRUE(ed.driver->Tap("Btn_Undo")); }, false},
      {"redo button", [&] { ASSERT_TRUE(ed.driver->Tap("Btn_Redo")); }, true},
      {"Ctrl+Z", [&] { key(engine::Key::Z); }, false},
      {"Ctrl+Y", [&] { key(engine::Key::Y); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    ed.driver->Frame(3);
    EXPECT_EQ(inked(), s.shown ? stroke : 0);
  }
}

// After a page turn the thumbnails of the two pages the views show are made from what the views
// draw once the page window placed the pages there, not from what they showed before.
TEST(PageStrip, AfterATurnTheViewedPagesThumbnailsShowThem) {
  Editor ed;
  Painter& p = ed.painter();
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(3);
  ed.driver->Drag(0, {20, 60}, {100, 180}, 10);
  ed.driver->Frame(3);
  projects::PageThumbnails& thumbs = p.thumbnails;
  auto inked = [&](int page) {
    int n = 0;
    if (auto t = thumbs.Find(page))
      for (const engine::Color32& c : t->pixels()) n += c.a > 0;
    return n;
  };
  const int stroke = inked(0);
  ASSERT_GT(stroke, 3);
  struct Turn {
    const char* name;
    void (Painter::*turn)();
    int current;
  } const turns[] = {{"insert", &Painter::OnBtnInsertClick, 1},
                     {"previous", &Painter::OnBtnPreviousClick, 0},
                     {"next", &Painter::OnBtnNextClick, 1}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.name);
    (p.*t.turn)();
    Settle(ed);
    ASSERT_EQ(p.ctx.cur_p, t.current);
    ASSERT_NE(thumbs.Find(1), nullptr);
    EXPECT_EQ(inked(0), stroke);
    EXPECT_EQ(inked(1), 0);
  }
}

}  // namespace
}  // namespace pomelu
