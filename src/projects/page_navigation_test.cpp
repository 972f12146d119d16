// Page navigation through a whole headless editor: the page window that keeps two pages live,
// insert and delete, refusals while a page is written, the held page-turn button and the keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/test_support.h"
#include "engine/render/render_system.h"
#include "format/picture_bytes.h"
#include "model/page_history.h"
#include "ui/chang_an.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

using testing::AddStroke;

// An editor with `n` pages (each inserted after the last, so the last is current).
std::unique_ptr<Editor> WithPages(int n) {
  auto ed = std::make_unique<Editor>();
  for (int i = 1; i < n; ++i) ed->painter().OnBtnInsertClick();
  ed->driver->Frame();
  return ed;
}

// Indices of the live pages.
std::vector<int> Live(Painter& p) {
  std::vector<int> out;
  for (int i = 0; i < int(Inside(p).ctx.PageList.size()); ++i)
    if (!Inside(p).ctx.PageList[i]->isEmpty) out.push_back(i);
  return out;
}

ino_t Inode(const fs::path& f) {
  struct stat st {};
  return ::stat(f.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The window shows page cur_p at the current place and page cur_p - 1 at the previous place;
// normally no other page is live.
void ExpectShown(Painter& p, bool onlyTwoLive = true) {
  ASSERT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList.at(Inside(p).ctx.cur_p).get());
  EXPECT_EQ(Inside(p).ctx.currentPage->container()->position(), GameInfo::CurrentPageOffset);
  EXPECT_TRUE(Inside(p).ctx.currentPage->container()->activeSelf());
  if (Inside(p).ctx.cur_p > 0) {
    PageObj& prev = *Inside(p).ctx.PageList[Inside(p).ctx.cur_p - 1];
    EXPECT_EQ(prev.container()->position(), GameInfo::LastPageOffset);
    EXPECT_TRUE(prev.container()->activeSelf());
  }
  if (!onlyTwoLive) return;
  std::vector<int> live = {Inside(p).ctx.cur_p};
  if (Inside(p).ctx.cur_p > 0) live.insert(live.begin(), Inside(p).ctx.cur_p - 1);
  EXPECT_EQ(Live(p), live);
}

TEST(PageWindow, TurningBackTwoPagesStoresTheOldAndLoadsOnlyTheNewTwo) {
  auto ed = WithPages(5);
  Painter& p = ed->painter();
  ASSERT_EQ(Inside(p).ctx.cur_p, 4);
  ExpectShown(p);
  // Every page has been written once; now only page 4 changes. (A frame between the turns: a
  // turn made while the one before still waits for its page's read only moves where that one
  // lands, and the pages between are never shown.)
  for (auto turn : {&Painter::OnBtnPreviousClick, &Painter::OnBtnPreviousClick,
                    &Painter::OnBtnNextClick, &Painter::OnBtnNextClick}) {
    (p.*turn)();
    ed->driver->Frame();
  }
  ASSERT_EQ(Inside(p).ctx.cur_p, 4);
  AddStroke(*ed, {10, 120}, {110, 120});
  const fs::path folder = Inside(p).store.ProjectFolder();
  auto file = [&](int page) {
    return folder / QuarterFileName(Inside(p).ctx.PageList[page]->layers[0].picName, 0);
  };
  const ino_t page3 = Inode(file(3)), page4 = Inode(file(4));
  ASSERT_NE(page3, 0u);

  p.OnBtnPreviousClick();
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 3);
  ExpectShown(p);
  p.OnBtnPreviousClick();
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 2);
  ExpectShown(p);
  EXPECT_EQ(ed->scene.pageLabel->text(), "3");
  EXPECT_NE(Inode(file(4)), page4);  // changed: written
  EXPECT_EQ(Inode(file(3)), page3);  // unchanged: put away without a write
  // Page 0 was never loaded on the way: it is still stored. Page 1 is live again (its layers,
  // read all clear, hold no picture).
  EXPECT_TRUE(Inside(p).ctx.PageList[0]->isEmpty);
  EXPECT_FALSE(Inside(p).ctx.PageList[0]->layers[0].hasPicture());
  EXPECT_FALSE(Inside(p).ctx.PageList[1]->isEmpty);
  // Stored pages keep no scene objects.
  for (int i : {0, 3, 4}) EXPECT_EQ(Inside(p).ctx.PageList[i]->container(), nullptr) << i;

  // The stroke of page 4 comes back as pixels of its picture.
  p.OnBtnNextClick();
  p.OnBtnNextClick();
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 4);
  EXPECT_EQ(ed->LayerPixel(0, 60, 120).a, 255);
}

// The views show a page that changes its place from the pictures they keep of its layers: turning
// back and forth draws none of its strokes again, and shows exactly what drawing them all shows.
TEST(PageWindow, TurnedPagesAreShownFromTheirKeptPicturesAsAFullDrawShowsThem) {
  // At the start-up view, and zoomed and panned, where the current and the previous place round
  // the camera offsets differently: a picture of the other place then stands in, shifted by
  // whole pixels, until the view's own is drawn a band a frame.
  for (bool zoomed : {false, true}) {
    SCOPED_TRACE(zoomed ? "zoomed" : "start-up view");
    Editor ed;
    Painter& p = ed.painter();
    if (zoomed) {
      Inside(p).view.distance = 41.3f;
      Inside(p).view.cameraPosition = {0.05f, -0.04567f};  // x rounds differently at 1000 and 2000
      ed.driver->Frame(40);
    }
    auto strokes = [&](float y) {
      for (int i = 0; i < 30; ++i) AddStroke(ed, {10.0f + 3 * i, y + 2 * i}, {100, y + 90 - 2 * i});
    };
    auto fullDraw = [&](engine::Camera* cam) {
      const auto shown = cam->targetTexture()->ReadPixels();
      cam->cacheFinishedElements = false;
      cam->RenderWhole();
      cam->cacheFinishedElements = true;
      return shown == cam->targetTexture()->ReadPixels();
    };
    strokes(20);
    ed.driver->Frame();
    // The drawn page goes to the previous place for the first time.
    p.OnBtnInsertClick();
    ed.driver->Frame();
    // The newest strokes of the page, kept out of its picture, and the four layer backgrounds.
    EXPECT_LE(ed.engine->render().stats().renderersDrawn,
              int(engine::RenderSystem::kMostChanging) + 4);
    ed.driver->Frame(40);
    for (engine::Camera* cam : Inside(p).ctx.cameraList)
      EXPECT_TRUE(fullDraw(cam)) << cam->gameObject().name();
    strokes(110);
    ed.driver->Frame(2);
    for (const char* turn : {"OnBtnPreviousClick", "OnBtnNextClick"}) {
      SCOPED_TRACE(turn);
      ASSERT_TRUE(ed.driver->Call(turn));
      ed.driver->Frame();
      // Only the newest strokes of each page, kept out of its picture, are drawn.
      EXPECT_LE(ed.engine->render().stats().renderersDrawn,
                int(2 * engine::RenderSystem::kMostChanging) + 4);
      ed.driver->Frame(40);  // the views' own pictures, a band a frame
      for (engine::Camera* cam : Inside(p).ctx.cameraList)
        EXPECT_TRUE(fullDraw(cam)) << cam->gameObject().name();
    }
  }
}

// A view of a page read back and not drawn on shows the page's picture itself, holding no picture
// of its own; a view with nothing to show holds nothing; drawing gives the view its own picture
// again. Every step shows exactly what drawing everything shows.
TEST(PageWindow, ViewsOfPagesReadBackShowTheirPicturesThemselves) {
  Editor ed;
  Painter& p = ed.painter();
  auto fullDraw = [&](engine::Camera* cam) {
    const auto shown = cam->targetTexture()->ReadPixels();
    cam->cacheFinishedElements = false;
    cam->RenderWhole();
    cam->cacheFinishedElements = true;
    return shown == cam->targetTexture()->ReadPixels();
  };
  AddStroke(ed, {10, 120}, {110, 60});
  p.OnBtnInsertClick();
  ed.driver->Frame();
  AddStroke(ed, {20, 20}, {100, 150});
  p.OnBtnInsertClick();
  p.OnBtnInsertClick();
  ed.driver->Frame();
  // Pages 0 and 1 were stored; they are read back as the previous and the current page.
  p.OnBtnPreviousClick();
  p.OnBtnPreviousClick();
  ed.driver->Frame(2);
  ASSERT_EQ(Inside(p).ctx.cur_p, 1);
  engine::Camera* current0 = Inside(p).ctx.cameraList[0];  // layer 0 of the current page
  engine::Camera* last0 = Inside(p).ctx.cameraList[1];     // layer 0 of the previous page
  engine::Camera* current1 =
      Inside(p).ctx.cameraList[2];  // layer 1, never drawn on: no picture at all
  EXPECT_TRUE(current0->targetTexture()->showsOther());
  EXPECT_TRUE(last0->targetTexture()->showsOther());
  EXPECT_TRUE(current1->targetTexture()->showsNothing());
  EXPECT_EQ(ed.LayerPixel(0, 60, 85).a, 255);  // the stroke of page 1, from its picture
  for (engine::Camera* cam : {current0, last0}) {
    EXPECT_TRUE(fullDraw(cam)) << cam->gameObject().name();
    cam->RenderWhole();  // as it was: showing the picture again
  }

  // A stroke over the picture: the view draws into a picture of its own.
  AddStroke(ed, {10, 30}, {100, 30});
  AddAddLineCommand(p.scene(), *Inside(p).ctx.currentPage);
  ed.driver->Frame();
  EXPECT_FALSE(current0->targetTexture()->showsOther());
  EXPECT_TRUE(last0->targetTexture()->showsOther());
  EXPECT_TRUE(fullDraw(current0));
  // Undone, the view shows the picture itself again.
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_TRUE(current0->targetTexture()->showsOther());
  EXPECT_TRUE(fullDraw(current0));
}

TEST(PageWindow, TurningIsClampedAtBothEnds) {
  auto ed = WithPages(2);
  Painter& p = ed->painter();
  p.OnBtnNextClick();  // on the last page: no new page
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.PageList.size(), 2u);
  EXPECT_EQ(Inside(p).ctx.cur_p, 1);
  ExpectShown(p);
  p.OnBtnPreviousClick();
  p.OnBtnPreviousClick();  // on the first page: stays, and the window keeps only page 0
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
  ExpectShown(p);
  EXPECT_EQ(ed->scene.pageLabel->text(), "1");
}

TEST(PageWindow, InsertAndDelete) {
  enum Op { kInsert, kDelete };
  struct Case {
    const char* name;
    int pages, cur;
    Op op;
    int cur_after;
    std::vector<int> order_after;  // the original index of each page afterwards; -1 new
  } cases[] = {
      {"insert on the last page appends", 3, 2, kInsert, 3, {0, 1, 2, -1}},
      {"insert in the middle shifts the rest", 3, 1, kInsert, 2, {0, 1, -1, 2}},
      {"insert on the first page", 3, 0, kInsert, 1, {0, -1, 1, 2}},
      {"delete in the middle", 5, 3, kDelete, 2, {0, 1, 2, 4}},
      {"delete the first page", 3, 0, kDelete, 0, {1, 2}},
      {"delete the last page", 3, 2, kDelete, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ed = WithPages(c.pages);
    Painter& p = ed->painter();
    Inside(p).ctx.cur_p = c.cur;
    p.ShowPage();
    ed->driver->Frame();
    std::vector<PageObj*> before;
    for (auto& pg : Inside(p).ctx.PageList) before.push_back(pg.get());
    engine::ObjectRef doomed = before[c.cur]->LayerContainerPage;

    c.op == kInsert ? p.OnBtnInsertClick() : p.OnBtnDeleteClick();
    ed->driver->Frame();

    ASSERT_EQ(Inside(p).ctx.PageList.size(), c.order_after.size());
    for (size_t i = 0; i < c.order_after.size(); ++i) {
      if (c.order_after[i] >= 0)
        EXPECT_EQ(Inside(p).ctx.PageList[i].get(), before[c.order_after[i]]) << i;
      else
        EXPECT_EQ(std::count(before.begin(), before.end(), Inside(p).ctx.PageList[i].get()), 0)
            << i;
    }
    EXPECT_EQ(Inside(p).ctx.cur_p, c.cur_after);
    ExpectShown(p);
    if (c.op == kDelete) {
      // Kept out of sight for undo, until its operation is forgotten.
      ASSERT_TRUE(doomed);
      EXPECT_FALSE(doomed->activeSelf());
      Inside(p).pages.ForgetPageOperations();
      EXPECT_FALSE(doomed);  // destroyed with its layers
    } else {
      EXPECT_EQ(Inside(p).ctx.PageList[c.cur_after]->currLayerId, Inside(p).ctx.currentLayerId);
    }
  }
}

// Deleting the only page leaves a fresh animation (one empty page with an empty history, the
// view reset) and keeps the page out of sight: undo brings it back with its drawing and its own
// history (and the undo button says so), redo deletes it again.
TEST(PageWindow, DeletingTheOnlyPageLeavesOneEmptyPageAndUndoBringsItBack) {
  Editor ed;
  Painter& p = ed.painter();
  AddStroke(ed, {10, 120}, {110, 120});
  AddAddLineCommand(p.scene(), *Inside(p).ctx.currentPage);
  ed.driver->Frame();
  const int inked = ed.CountInked(0);
  ASSERT_GT(inked, 0);
  Inside(p).view.distance = 30;
  Inside(p).view.cameraPosition = {1, 2};
  engine::ObjectRef old = ed.page().LayerContainerPage;
  const PageObj* oldPage = Inside(p).ctx.currentPage;
  auto expectFresh = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 1u);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->activeSelf()) << "kept out of sight";
    EXPECT_EQ(Inside(p).ctx.cur_p, 0);
    EXPECT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList[0].get());
    EXPECT_NE(Inside(p).ctx.currentPage, oldPage);
    EXPECT_TRUE(ed.page().elements.empty());
    EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 0);
    EXPECT_EQ(ed.CountInked(0), 0);
    EXPECT_TRUE(p.pageView().canUndo()) << "the delete can be undone";
  };
  p.OnBtnDeleteClick();
  ed.driver->Frame(3);
  expectFresh("deleted");
  EXPECT_FLOAT_EQ(Inside(p).view.distance, 60);
  EXPECT_FLOAT_EQ(Inside(p).view.cameraPosition.x, 0);

  p.OnBtnUndoClick();
  ed.driver->Frame(3);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 1u);
  EXPECT_EQ(Inside(p).ctx.currentPage, oldPage);
  EXPECT_TRUE(old->activeSelf());
  EXPECT_EQ(ed.CountInked(0), inked);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1) << "its own history came back";
  EXPECT_TRUE(p.pageView().canRedo());

  p.OnBtnRedoClick();
  ed.driver->Frame(3);
  expectFresh("deleted again");
  Inside(p).pages.ForgetPageOperations();
  EXPECT_FALSE(old);  // destroyed with its layers
}

TEST(PageWindow, PageOperationsDoNothingWhileAPageIsWrittenOrAPlayRuns) {
  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "writing" : "playing");
    auto ed = WithPages(3);
    Painter& p = ed->painter();
    Inside(p).ctx.cur_p = 1;
    p.ShowPage();
    ed->driver->Frame();
    (writing ? Inside(p).ctx.isSaveingPage : Inside(p).ctx.play_flag) = true;
    PageObj* current = Inside(p).ctx.currentPage;
    for (const char* op : {"OnBtnPreviousClick", "OnBtnNextClick", "OnBtnInsertClick",
                           "OnBtnDeleteClick", "TurnPage"}) {
      ASSERT_TRUE(ed->driver->Call(op)) << op;
      ed->driver->Frame();
      EXPECT_EQ(Inside(p).ctx.cur_p, 1) << op;
      EXPECT_EQ(Inside(p).ctx.PageList.size(), 3u) << op;
      EXPECT_EQ(Inside(p).ctx.currentPage, current) << op;
    }
  }
}

TEST(PageWindow, APageThatCannotBeWrittenStaysLiveOutOfSight) {
  auto ed = WithPages(2);
  Painter& p = ed->painter();
  p.OnBtnPreviousClick();
  ed->driver->Frame();
  engine::ObjectRef stroke = AddStroke(*ed, {10, 120}, {110, 120});  // on page 0
  p.OnBtnNextClick();
  ed->driver->Frame();
  // The project folder becomes a file: page 0 cannot be written when it leaves the window.
  fs::remove_all(Inside(p).store.ProjectFolder());
  std::ofstream(Inside(p).store.ProjectFolder()) << "x";
  p.OnBtnInsertClick();  // page 2; page 0 must go
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 2);
  ExpectShown(p, false);  // page 0 is live, but neither current nor previous ...
  PageObj& page0 = *Inside(p).ctx.PageList[0];
  ASSERT_FALSE(page0.isEmpty);
  EXPECT_TRUE(stroke);
  EXPECT_FALSE(page0.container()->activeSelf());  // ... so it is out of sight
  EXPECT_GE(Inside(p).store.pageStoreFailures, 1);
  EXPECT_FALSE(Inside(p).ctx.isSaveingPage);

  // Mended, the page comes back as it was drawn.
  fs::remove(Inside(p).store.ProjectFolder());
  p.OnBtnPreviousClick();
  p.OnBtnPreviousClick();
  ed->driver->Frame();
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
  ExpectShown(p);
  EXPECT_EQ(ed->LayerPixel(0, 60, 120).a, 255);
}

// A page-turn button with the long-press behaviour, on top of everything else.
ChangAn* MakeTurnButton(Editor& ed, int dir, float ping) {
  engine::SceneObject* o = ed.painter().scene().CreateObject("Btn_TestTurn", ed.scene.canvas);
  auto* rt = o->AddComponent<engine::RectTransform>();
  rt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40});
  o->AddComponent<engine::Image>();
  auto* b = o->AddComponent<ChangAn>();
  b->dir = dir;
  b->Ping = ping;
  return b;
}

TEST(ChangAn, ShortPressTurnsOnceOnReleaseLongPressRepeatsUntilRelease) {
  struct Case {
    const char* name;
    float ping;
    int dir;
    int holdFrames;  // of 0.01 s
    int turns;
  } cases[] = {
      {"shorter than Ping", 0.505f, 0, 20, 1},
      // Repetition starts after 0.51 s, turns at 0.61, 0.71, 0.81 and 0.91 s; none on release.
      {"longer than Ping", 0.505f, 0, 95, 4},
      {"longer than Ping, previous", 0.505f, 1, 95, -4},
      {"Ping 0 never repeats", 0, 0, 95, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ed = WithPages(7);
    Painter& p = ed->painter();
    const int start = c.dir == 0 ? 0 : 6;
    Inside(p).ctx.cur_p = start;
    p.ShowPage();
    ed->driver->Frame();
    ChangAn* button = MakeTurnButton(*ed, c.dir, c.ping);
    ed->driver->Frame();
    auto centre = ed->driver->CenterOf("Btn_TestTurn");
    ASSERT_TRUE(centre);
    ed->driver->Down(0, *centre);
    ed->driver->Frame(c.holdFrames);
    const int whileHeld = Inside(p).ctx.cur_p;
    ed->driver->Up(0);
    ed->driver->Frame(30);  // long enough for a repetition that failed to stop
    EXPECT_EQ(Inside(p).ctx.cur_p, start + c.turns);
    if (c.turns == 1) {
      EXPECT_EQ(whileHeld, start);  // the one turn comes with the release
    }
    EXPECT_FALSE(button->isPressed || button->IsStart);
    ExpectShown(p);
  }
}

TEST(PageKeys, ArrowAndPageKeysTurnPages) {
  auto ed = WithPages(4);
  Painter& p = ed->painter();
  struct Step {
    engine::Key key;
    int cur_after;
  } steps[] = {{engine::Key::Left, 2},
               {engine::Key::PageUp, 1},
               {engine::Key::Right, 2},
               {engine::Key::PageDown, 3},
               {engine::Key::Right, 3}};
  for (const Step& s : steps) {
    ed->engine->input().FeedKey(s.key, true);
    ed->driver->Frame();
    ed->engine->input().FeedKey(s.key, false);
    ed->driver->Frame();
    EXPECT_EQ(Inside(p).ctx.cur_p, s.cur_after);
  }
  ExpectShown(p);
}

}  // namespace
}  // namespace pomelu
