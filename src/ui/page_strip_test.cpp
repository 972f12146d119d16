// The page strip on a whole editor: showing it, a tap that makes a page current through the page
// window, a drag that scrolls, thumbnails from the stored pictures.
#include "ui/page_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/test_support.h"
#include "model/page_history.h"

namespace pomelu {
namespace {

using testing::Editor;

PageStrip& StripOf(Editor& ed) {
  engine::SceneObject* o = ed.driver->FindInterfaceObject("PageStrip");
  EXPECT_NE(o, nullptr);
  return *o->GetComponent<PageStrip>();
}

void Settle(Editor& ed) {
  for (int i = 0; i < 200 && (Inside(ed).ctx.isSaveingPage || Inside(ed).store.writing()); ++i)
    ed.driver->Frame();
  ed.driver->Frame(3);
}

int LiveCount(Painter& p) {
  int n = 0;
  for (auto& page : Inside(p).ctx.PageList) n += page->container() != nullptr;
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
  Inside(ed).ctx.play_flag = true;
  ed.driver->Frame();
  EXPECT_FALSE(strip.shown());
  Inside(ed).ctx.play_flag = false;
  ed.driver->Frame();
  EXPECT_TRUE(strip.shown());
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ed.driver->Frame();
  ASSERT_TRUE(ed.driver->Tap("Btn_PageStrip"));
  ed.driver->Frame();
  EXPECT_FALSE(strip.shown());
  EXPECT_EQ(ed.engine->preferences().GetInt(PageStrip::kPreference), 0);
}

// On the default screen the pictures are large enough to tell drawings apart, each page's
// number is under its picture, the current page is framed and the canvas never shows through.
TEST(PageStrip, PicturesAnEighthOfTheScreenWideNumberedOnAnOpaqueBar) {
  Editor ed(1080, 2160);
  Painter& p = ed.painter();
  p.OnBtnInsertClick();
  Settle(ed);
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(3);
  EXPECT_EQ(strip.bar->GetComponent<engine::Image>()->color().a, 1);
  int shown = 0;
  for (const PageStrip::Slot& s : strip.slots) {
    if (!s.object->activeSelf() || s.page < 0) continue;
    ++shown;
    const engine::Box pic =
        s.picture->gameObject().GetComponent<engine::RectTransform>()->ScreenBox();
    EXPECT_GE(pic.x1 - pic.x0, 1080.0 / 8);
    ASSERT_NE(s.number, nullptr);
    EXPECT_EQ(s.number->text(), std::to_string(s.page + 1));
    EXPECT_TRUE(s.number->gameObject().activeInHierarchy());
    const engine::Box num =
        s.number->gameObject().GetComponent<engine::RectTransform>()->ScreenBox();
    EXPECT_LE(num.y1, pic.y0 + 1) << "the number is under the picture";
    EXPECT_EQ(s.current, s.page == 1);
  }
  EXPECT_EQ(shown, 2);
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
  ASSERT_EQ(Inside(p).ctx.cur_p, kPages - 1);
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

  // A tap on the leftmost place wholly in view jumps to its page through the page window.
  const int first = int(std::ceil(l.offset / l.slot));
  const float x = (first + 0.5f) * l.slot - l.offset;
  ASSERT_EQ(l.PageAt(x), first);
  TapAt(ed, OnStrip(strip, x));
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.cur_p, first);
  EXPECT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList[first].get());
  EXPECT_LE(LiveCount(p), 2);

  // A drag to the right shows earlier pages; the row never goes past its first page.
  const float before = l.offset;
  ed.driver->Drag(0, OnStrip(strip, 20), OnStrip(strip, 60), 8);
  ed.driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, first) << "a drag is no tap";
  EXPECT_NEAR(l.offset, std::max(0.0f, before - 40), 1);
  EXPECT_LT(l.FirstVisible(), first);
  for (int i = 0, drags = 2 + int(l.offset / 100); i < drags; ++i)
    ed.driver->Drag(0, OnStrip(strip, 10), OnStrip(strip, 110), 8);
  ed.driver->Frame();
  EXPECT_EQ(l.offset, 0);
  EXPECT_EQ(strip.slots.size(), pool) << "the slots are reused, never added";

  // Page 0 is now the first in view; a tap on it makes it current, drag or not in between.
  TapAt(ed, OnStrip(strip, 0.5f * l.slot));
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
  EXPECT_LE(LiveCount(p), 2);
  for (const PageStrip::Slot& s : strip.slots)
    if (s.object->activeSelf()) {
      EXPECT_EQ(s.current, s.page == 0);
    }

  // Refused while a page is written, like every page operation.
  Inside(p).ctx.isSaveingPage = true;
  strip.TapAt(2.5f * l.slot);
  Inside(p).ctx.isSaveingPage = false;
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
}

TEST(PageStrip, ThumbnailsComeFromTheStoredPicturesAndAreKept) {
  Editor ed;
  Painter& p = ed.painter();
  // Ink all over page 0's first layer, then two more pages so that page 0 is stored.
  auto& tex = *Inside(p).ctx.currentPage->layers[0].texture;
  tex.Fill({200, 30, 30, 255});
  tex.Apply();
  Inside(p).ctx.currentPage->SetUpdate(true, 0);
  ed.driver->Frame(2);
  projects::PageThumbnails& thumbs = Inside(p).thumbnails;
  auto expectRed = [](const std::shared_ptr<engine::Texture>& t) {
    ASSERT_NE(t, nullptr);
    const engine::Color32 c = t->pixels()[t->pixels().size() / 2];
    EXPECT_GT(c.a, 200);
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 80);
  };
  // Live: from the views that show it, once they have drawn the page as it is (a frame after it
  // is first asked for; the view draws at the end of the frame).
  EXPECT_EQ(thumbs.Make(0), nullptr);
  ed.driver->Frame();
  expectRed(thumbs.Make(0));
  thumbs.Clear();
  p.OnBtnInsertClick();
  Settle(ed);
  p.OnBtnInsertClick();
  Settle(ed);
  Inside(p).store.FinishWrites();
  ASSERT_EQ(Inside(p).ctx.PageList[0]->container(), nullptr) << "page 0 is stored";
  EXPECT_EQ(thumbs.Find(0), nullptr);
  // Stored: read from its files on a thread of its own, there from the next frame on.
  EXPECT_EQ(thumbs.Make(0), nullptr);
  ed.driver->Frame();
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
  const int cur = Inside(p).ctx.cur_p;
  ASSERT_NE(thumbs.Find(cur), nullptr);
  EXPECT_EQ(inked(cur), 0);
  ed.driver->Drag(0, {20, 60}, {100, 180}, 10);
  ed.driver->Frame(3);
  EXPECT_GT(inked(cur), 3);
  // A page never drawn on is blank.
  thumbs.Make(1);
  ed.driver->Frame();
  std::shared_ptr<engine::Texture> t1 = thumbs.Make(1);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->pixels()[t1->pixels().size() / 2].a, 0);

  // Beyond the most kept, the one used longest ago goes.
  strip.SetEnabled(false);
  ed.driver->Frame();
  thumbs.Clear();
  thumbs.maxKept = 2;
  thumbs.Make(0);
  ed.driver->Frame();
  thumbs.Make(0);
  thumbs.Make(1);
  thumbs.Find(0);
  thumbs.Make(2);
  EXPECT_EQ(thumbs.size(), 2u);
  EXPECT_NE(thumbs.Find(0), nullptr);
  EXPECT_EQ(thumbs.Find(1), nullptr);
  EXPECT_NE(thumbs.Find(2), nullptr);
  // One that had to go is made again from its page's files, as it was.
  const std::vector<engine::Color32> stored = thumbs.Find(0)->pixels();
  thumbs.Find(2);
  thumbs.Make(1);
  ed.driver->Frame();
  ASSERT_NE(thumbs.Make(1), nullptr);
  ASSERT_EQ(thumbs.Find(0), nullptr) << "page 0's thumbnail was the one used longest ago";
  EXPECT_EQ(thumbs.Make(0), nullptr);
  ed.driver->Frame();
  std::shared_ptr<engine::Texture> again = thumbs.Make(0);
  ASSERT_NE(again, nullptr);
  expectRed(again);
  EXPECT_EQ(again->pixels(), stored);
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
  projects::PageThumbnails& thumbs = Inside(p).thumbnails;
  const int cur = Inside(p).ctx.cur_p;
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
  projects::PageThumbnails& thumbs = Inside(p).thumbnails;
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
    ASSERT_EQ(Inside(p).ctx.cur_p, t.current);
    ASSERT_NE(thumbs.Find(1), nullptr);
    EXPECT_EQ(inked(0), stroke);
    EXPECT_EQ(inked(1), 0);
  }
}

// Carrying a page along the strip, as a finger or the mouse does it (the window's mouse is a
// finger of the same pointer model): a fixture of pages told apart by their picture names, and
// for each gesture the order and the current page it leaves, one undo giving back the order
// before, one redo the order after. Gestures that are no carry (a tap, a quick drag sideways, a
// drag on the gap between pictures) leave the order alone.
TEST(PageStrip, ACarriedPageGoesWhereItIsDroppedAsOnePageMove) {
  struct Step {
    enum Kind { kDown, kHold, kMoveTo, kUp } kind;
    float place = 0;  // where the finger is, in places of the row from its left edge
    float rise = 0;   // pixels above the row's middle
    int frames = 1;
  };
  using K = Step::Kind;
  const int hold = int(PageStrip::kHoldSeconds / 0.01) + 5;
  struct Case {
    const char* name;
    int pages;
    std::vector<Step> steps;
    // The page (by its place before) now at each place, the current place after, scrolled or not.
    std::vector<int> order;  // empty: as before
    int current;
    bool moved;
  } const cases[] = {
      {"long press, carry two places on, drop",
       5,
       {{K::kDown, 0.5f}, {K::kHold, 0, 0, hold}, {K::kMoveTo, 2.5f, 0, 6}, {K::kUp}},
       {1, 2, 0, 3, 4},
       4,
       true},
      {"the current page carried back: it stays current",
       5,
       {{K::kDown, 4.5f}, {K::kHold, 0, 0, hold}, {K::kMoveTo, 1.5f, 0, 8}, {K::kUp}},
       {0, 4, 1, 2, 3},
       1,
       true},
      {"long press, carry back to the first place",
       5,
       {{K::kDown, 3.5f}, {K::kHold, 0, 0, hold}, {K::kMoveTo, 0.3f, 0, 8}, {K::kUp}},
       {3, 0, 1, 2, 4},
       4,
       true},
      {"pulled up out of the row over the canvas, carried at once",
       5,
       {{K::kDown, 1.5f}, {K::kMoveTo, 1.5f, 40, 3}, {K::kMoveTo, 3.5f, 250, 6}, {K::kUp}},
       {0, 2, 3, 1, 4},
       4,
       true},
      {"long press and release in place",
       5,
       {{K::kDown, 1.5f}, {K::kHold, 0, 0, hold}, {K::kUp}},
       {},
       4,
       false},
      {"a tap still turns to the page", 5, {{K::kDown, 1.5f}, {K::kUp}}, {}, 1, false},
      {"a quick drag sideways on a picture",
       5,
       {{K::kDown, 0.5f}, {K::kMoveTo, 2.5f, 0, 4}, {K::kUp}},
       {},
       4,
       false},
      {"a long press on the gap between pictures",
       5,
       {{K::kDown, 1.0f}, {K::kHold, 0, 0, hold}, {K::kMoveTo, 3.0f, 0, 4}, {K::kUp}},
       {},
       4,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed(360, 720);
    Painter& p = ed.painter();
    for (int i = 1; i < c.pages; ++i) p.OnBtnInsertClick();
    Settle(ed);
    PageStrip& strip = StripOf(ed);
    strip.SetEnabled(true);
    ed.driver->Frame(2);
    ASSERT_EQ(strip.layout.offset, 0) << "every page in view";
    auto names = [&] {
      std::vector<std::string> out;
      for (auto& page : Inside(p).ctx.PageList) out.push_back(page->picName);
      return out;
    };
    const std::vector<std::string> before = names();
    const int currentBefore = Inside(p).ctx.cur_p;
    for (const Step& st : c.steps) {
      const engine::Vec2 at =
          OnStrip(strip, st.place * strip.layout.slot) + engine::Vec2{0, st.rise};
      switch (st.kind) {
        case K::kDown:
          ed.driver->Down(0, at);
          ed.driver->Frame();
          break;
        case K::kHold:
          ed.driver->Frame(st.frames);
          break;
        case K::kMoveTo: {
          const engine::Vec2 from = ed.engine->input().FindTouch(0)->position;
          for (int f = 1; f <= st.frames; ++f) {
            ed.driver->Move(0, from + (at - from) * (float(f) / st.frames));
            ed.driver->Frame();
          }
          if (strip.carry.lifted) {
            // Carried: the picture is at the finger and the row makes room for it.
            ASSERT_TRUE(strip.carried.object->activeSelf());
            EXPECT_EQ(strip.carried.page, strip.carry.page);
            const engine::Box b =
                strip.carried.object->GetComponent<engine::RectTransform>()->ScreenBox();
            EXPECT_NEAR((b.x0 + b.x1) / 2, at.x, 1);
            EXPECT_EQ(strip.carry.target, int(st.place));
          }
          break;
        }
        case K::kUp:
          ed.driver->Up(0);
          ed.driver->Frame();
          break;
      }
    }
    Settle(ed);
    EXPECT_FALSE(strip.carried.object->activeSelf());
    std::vector<std::string> want = before;
    for (size_t i = 0; i < c.order.size(); ++i) want[i] = before[size_t(c.order[i])];
    EXPECT_EQ(names(), want);
    EXPECT_EQ(Inside(p).ctx.cur_p, c.current);
    EXPECT_LE(LiveCount(p), 2);
    for (auto& page : Inside(p).ctx.PageList)
      EXPECT_EQ(page->elements.size(), 0u) << "the strip's finger draws nothing on the canvas";
    if (!c.moved) continue;
    // One page operation: undo gives back the order and the page that was current, redo the move.
    ASSERT_TRUE(p.pageView().canUndo());
    p.OnBtnUndoClick();
    Settle(ed);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(Inside(p).ctx.cur_p, currentBefore);
    p.OnBtnRedoClick();
    Settle(ed);
    EXPECT_EQ(names(), want);
    EXPECT_EQ(Inside(p).ctx.cur_p, c.current);
  }
}

// Carried to an end of a long row, the row scrolls under the page until the finger comes away
// from the end; dropped there, the page goes to a place that was far out of view at the press.
// A drop while a page is written is made once the write ends.
TEST(PageStrip, ACarriedPageScrollsTheRowAtItsEnds) {
  Editor ed(360, 720);
  Painter& p = ed.painter();
  constexpr int kPages = 40;
  for (int i = 1; i < kPages; ++i) p.OnBtnInsertClick();
  p.JumpToPage(0);
  Settle(ed);
  PageStrip& strip = StripOf(ed);
  strip.SetEnabled(true);
  ed.driver->Frame(2);
  const PageStripLayout& l = strip.layout;
  ASSERT_EQ(l.offset, 0);
  const std::string carried = Inside(p).ctx.PageList[1]->picName;
  ed.driver->Down(0, OnStrip(strip, 1.5f * l.slot));
  ed.driver->Frame(int(PageStrip::kHoldSeconds / 0.01) + 5);
  ASSERT_TRUE(strip.carry.lifted);
  // To the right end, held there: the row scrolls on to its last page.
  const engine::Vec2 end = OnStrip(strip, l.view - 2);
  for (int f = 1; f <= 10; ++f) {
    ed.driver->Move(0, OnStrip(strip, 1.5f * l.slot + (l.view - 2 - 1.5f * l.slot) * f / 10));
    ed.driver->Frame();
  }
  float last = l.offset;
  for (int i = 0; i < 400 && l.offset < l.MaxOffset(); ++i) {
    ed.driver->Frame();
    ASSERT_GE(l.offset, last) << "the row scrolls on while the finger rests at the end";
    last = l.offset;
  }
  EXPECT_FLOAT_EQ(l.offset, l.MaxOffset());
  EXPECT_EQ(strip.carry.target, kPages - 1);
  // A little back from the end, the row stands still; dropped during a write, the move waits.
  ed.driver->Move(0, end - engine::Vec2{1.5f * l.slot, 0});
  ed.driver->Frame();
  const float still = l.offset;
  ed.driver->Frame(5);
  EXPECT_EQ(l.offset, still);
  const int target = strip.carry.target;
  EXPECT_LT(target, kPages - 1);
  Inside(p).ctx.isSaveingPage = true;
  ed.driver->Up(0);
  ed.driver->Frame(2);
  EXPECT_EQ(Inside(p).ctx.PageList[1]->picName, carried) << "refused during the write";
  Inside(p).ctx.isSaveingPage = false;
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.PageList[size_t(target)]->picName, carried);
  EXPECT_EQ(Inside(p).ctx.cur_p, 0) << "the current page stays current";
  EXPECT_EQ(Inside(p).ctx.PageList.size(), size_t(kPages));
  EXPECT_EQ(strip.slots.size(), size_t(l.Capacity())) << "the slots are reused, never added";
}

// Every thumbnail in the strip shows its page as it is after each page operation, undo, redo,
// save, open and export: a fixture of pages painted all over in one colour each, a model of the
// colour every page should show, and the strip's pictures compared with it (a page's thumbnail
// is its page shrunk: one colour all over, or paper).
TEST(PageStrip, EveryThumbnailShowsItsPageAfterEveryOperation) {
  for (bool settle : {true, false}) {
    SCOPED_TRACE(settle ? "deterministic frames" : "frames beside the background work");
    Editor ed;
    Painter& p = ed.painter();
    Inside(p).store.writeInBackground = true;
    ed.driver->SetWaitForBackgroundWork(settle);
    // Work the editor still does after an operation: a page written or opened, a turn held until
    // its pages are read (it lands frames later), or a page out of the window not yet stored (the
    // window stores them one after another, each a frame after the write before it ends).
    auto busy = [&] {
      const auto& c = Inside(p).ctx;
      if (c.isSaveingPage || Inside(p).store.writing() || Inside(p).io.opening() ||
          Inside(p).pages.TurnHeld())
        return true;
      for (int i = 0; i < int(c.PageList.size()); ++i)
        if (i != c.cur_p && i != c.cur_p - 1 && !c.PageList[size_t(i)]->isEmpty) return true;
      return false;
    };
    // Frames until the background work is done, at the pace of a window.
    auto Settle = [&](Editor& e) {
      for (int i = 0; i < 2000 && busy(); ++i) {
        e.driver->Frame();
        if (!settle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      e.driver->Frame(3);
    };
    PageStrip& strip = StripOf(ed);
    strip.SetEnabled(true);
    using engine::Color32;
    const Color32 kPaper{0, 0, 0, 0};
    auto paint = [&](engine::Color c) {
      const float h = Inside(p).ctx.canvas_heigh_in_world * 2;
      AddStroke(ed, {60, 0}, {60, 240}, c, h);
      AddAddLineCommand(p.scene(), *Inside(p).ctx.currentPage);
      ed.driver->Frame();
    };
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        yellow{255, 255, 0, 255};
    paint({1, 0, 0, 1});
    p.OnBtnInsertClick();
    Settle(ed);
    paint({0, 1, 0, 1});
    p.OnBtnInsertClick();
    Settle(ed);
    paint({0, 0, 1, 1});
    std::vector<Color32> want = {red, green, blue};
    const std::string project = Inside(p).ctx.projectFileName;
    auto cur = [&] { return Inside(p).ctx.cur_p; };
    struct Op {
      const char* name;
      std::function<void()> run;
    } const ops[] = {
        {"turn back", [&] { p.OnBtnPreviousClick(); }},
        {"turn back again", [&] { p.OnBtnPreviousClick(); }},
        {"turn forward", [&] { p.OnBtnNextClick(); }},
        {"drawing",
         [&] {
           paint({1, 1, 0, 1}), want[cur()] = yellow;
         }},
        {"undo", [&] { p.OnBtnUndoClick(), want[cur()] = green; }},
        {"redo", [&] { p.OnBtnRedoClick(), want[cur()] = yellow; }},
        {"insert", [&] { p.OnBtnInsertClick(), want.insert(want.begin() + cur(), kPaper); }},
        {"delete", [&] { want.erase(want.begin() + cur()), p.OnBtnDeleteClick(); }},
        {"duplicate",
         [&] {
           want.insert(want.begin() + cur() + 1, want[cur()]), p.OnBtnDuplicatePageClick();
           // The copy joins the pages once its files are copied, a few frames on.
           for (int i = 0; i < 5000 && Inside(p).pages.duplicating(); ++i) {
             ed.driver->Frame();
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
           }
           ASSERT_FALSE(Inside(p).pages.duplicating());
         }},
        {"move back", [&] { std::swap(want[cur()], want[cur() - 1]), p.OnBtnMovePageBackClick(); }},
        {"move forward",
         [&] { std::swap(want[cur()], want[cur() + 1]), p.OnBtnMovePageForwardClick(); }},
        {"a jump from the strip", [&] { p.JumpToPage(0); }},
        {"a page carried along the strip",
         [&] { std::rotate(want.begin(), want.begin() + 1, want.begin() + 3), p.MovePage(0, 2); }},
        {"that carry undone",
         [&] {
           std::rotate(want.begin(), want.begin() + 2, want.begin() + 3), p.OnBtnUndoClick();
         }},
        {"save", [&] { p.OnBtnSaveClick(); }},
        {"open",
         [&] {
           p.LoadSaveFile(project, 1, 0, 5);
           Settle(ed);
         }},
        {"export", [&] { p.OnBtnExportClick(); }},
        {"turn forward after the export", [&] { p.OnBtnNextClick(); }},
    };
    auto same = [](Color32 c, Color32 w) {
      if (w.a == 0) return c.a == 0;
      return c.a > 200 && std::abs(c.r - w.r) < 40 && std::abs(c.g - w.g) < 40 &&
             std::abs(c.b - w.b) < 40;
    };
    // The colour each page (by picture name, which an open keeps) should show.
    auto byName = [&] {
      std::map<std::string, Color32> m;
      for (size_t i = 0; i < want.size() && i < Inside(p).ctx.PageList.size(); ++i)
        m[Inside(p).ctx.PageList[i]->picName] = want[i];
      return m;
    };
    // Every colour each page has shown so far, by picture name: each began as paper.
    std::map<std::string, std::vector<Color32>> history;
    for (const auto& [name, c] : byName()) history[name] = {kPaper, c};
    for (const Op& op : ops) {
      SCOPED_TRACE(op.name);
      op.run();
      const std::map<std::string, Color32> after = byName();
      for (const auto& [name, c] : after) history[name].push_back(c);
      // Every frame: a thumbnail shows its own page, as it is or, until it is made anew (a stored
      // page's files are read on a thread), as it was; never another page's picture.
      auto checkSlots = [&](bool final) {
        int checked = 0;
        for (const PageStrip::Slot& s : strip.slots) {
          if (!s.object->activeSelf() || s.page < 0) continue;
          SCOPED_TRACE("page " + std::to_string(s.page + 1));
          const std::string& name = Inside(p).ctx.PageList.at(size_t(s.page))->picName;
          std::shared_ptr<engine::Texture> t = s.picture->texture();
          ++checked;
          if (!t && !final) continue;
          ASSERT_NE(t, nullptr);
          const Color32 c = t->pixels()[t->pixels().size() / 2];
          const bool now = same(c, after.at(name));
          bool was = false;
          for (const Color32& h : history[name]) was = was || same(c, h);
          EXPECT_TRUE(final ? now : now || was)
              << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
        }
        if (final) {
          EXPECT_EQ(checked, int(want.size())) << "every page is in view";
        }
      };
      for (int i = 0; i < 2000 && (busy() || ed.state() != State::stop); ++i) {
        ed.driver->Frame();
        checkSlots(false);
        if (!settle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // One thumbnail is made a frame: enough frames for all of them, and for the reads of
      // stored pages' files, until every page in view has its thumbnail made anew.
      auto stale = [&] {
        for (const PageStrip::Slot& s : strip.slots)
          if (s.object->activeSelf() && s.page >= 0 && !p.Thumbnail(s.page)) return true;
        return false;
      };
      for (int i = 0; i < 2000 && (i < int(want.size()) + 3 || Inside(p).thumbnails.reading() ||
                                   stale());
           ++i) {
        ed.driver->Frame();
        checkSlots(false);
        if (!settle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(Inside(p).ctx.PageList.size(), want.size());
      checkSlots(true);
    }
    ed.driver->WaitForBackgroundWork();
    Inside(p).store.FinishWrites();
  }
}

}  // namespace
}  // namespace pomelu
