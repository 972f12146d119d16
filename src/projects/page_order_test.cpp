// Duplicating and moving the current page through a whole headless editor: the copy shows the
// same pixels but is a page of its own, a moved page keeps its place through saving and opening,
// and neither is done during a play or while a page is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/test_support.h"
#include "format/picture_bytes.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

void RunScript(Editor& ed, const std::string& script) {
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript(script, err), 0) << err.str();
}

// A horizontal stroke across the current page at row `y`.
void DrawRow(Editor& ed, int y) {
  ed.driver->Drag(0, {20, float(y)}, {100, float(y)}, 8);
  ed.driver->Frame();
}

bool Inked(Editor& ed, int y) {
  return ed.LayerPixel(0, 60, y).a == 255;
}

// Only the current page and the one before it are live, each shown.
void ExpectTwoLive(Painter& p) {
  ASSERT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList.at(Inside(p).ctx.cur_p).get());
  for (int i = 0; i < int(Inside(p).ctx.PageList.size()); ++i) {
    const bool live = i == Inside(p).ctx.cur_p || i == Inside(p).ctx.cur_p - 1;
    EXPECT_EQ(!Inside(p).ctx.PageList[i]->isEmpty, live) << i;
    if (live) {
      EXPECT_TRUE(Inside(p).ctx.PageList[i]->shown()) << i;
    }
  }
}

// Runs frames until the page window is done, also when pages are written in the background.
void Settle(Editor& ed) {
  for (int i = 0; i < 2000 && Inside(ed).store.writing(); ++i) {
    ed.driver->Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ed.driver->Frame(3);
}

void Save(Editor& ed) {
  ed.painter().OnBtnSaveClick();
  for (int i = 0; i < 2000 && (ed.state() == State::save || !Inside(ed).io.save_firstIn); ++i)
    ed.driver->Frame();
  ASSERT_EQ(ed.state(), State::stop);
}

// Opens the project that was saved last, as the open window does.
void Open(Editor& ed) {
  const std::string name = Inside(ed).ctx.projectFileName;
  ed.painter().LoadSaveFile(name, 1, 0, 5);
  Settle(ed);
  ASSERT_EQ(Inside(ed).ctx.projectFileName, name);
}

TEST(PageOrder, DrawingOnADuplicateLeavesTheOriginalUntouched) {
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "written in the background" : "written at once");
    Editor ed;
    Painter& p = ed.painter();
    Inside(p).store.writeInBackground = background;
    for (const char* b : {"Btn_Insert", "Btn_Insert", "Btn_Previous"}) {
      RunScript(ed, std::string("tap ") + b + "\n");
      Settle(ed);
    }
    ASSERT_EQ(Inside(p).ctx.cur_p, 1);
    DrawRow(ed, 60);
    PageObj* original = Inside(p).ctx.currentPage;
    PageObj* last = Inside(p).ctx.PageList[2].get();
    ASSERT_GT(original->commandPool->ToUndoCommandCount(), 0);

    RunScript(ed, "tap Btn_More\ntap Btn_DuplicatePage\n");
    // The files are copied beside the frames, under the loading indicator; then the copy is the
    // current page, live, within a few frames of the tap.
    EXPECT_TRUE(ed.scene.ui->ImageLoading->activeSelf());
    EXPECT_EQ(Inside(p).ctx.PageList.size(), 3u);
    ed.driver->Frame(3);
    EXPECT_FALSE(ed.scene.ui->ImageLoading->activeSelf());
    ASSERT_NE(Inside(p).ctx.currentPage, original);
    EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);
    Settle(ed);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 4u);
    ASSERT_EQ(Inside(p).ctx.cur_p, 2);
    EXPECT_EQ(Inside(p).ctx.PageList[1].get(), original);
    EXPECT_EQ(Inside(p).ctx.PageList[3].get(), last);
    PageObj& copy = *Inside(p).ctx.currentPage;
    ExpectTwoLive(p);
    // New picture names, the same pixels, an empty history.
    EXPECT_NE(copy.picName, original->picName);
    for (int k = 0; k < PageObj::kLayerCount; ++k) {
      EXPECT_NE(copy.layers[k].picName, original->layers[k].picName);
      EXPECT_NE(copy.layers[k].picName, last->layers[k].picName);
    }
    EXPECT_TRUE(Inked(ed, 60));
    EXPECT_EQ(copy.commandPool->ToUndoCommandCount(), 0);

    DrawRow(ed, 150);
    EXPECT_TRUE(Inked(ed, 150));
    RunScript(ed, "tap Btn_Previous\n");
    Settle(ed);
    ASSERT_EQ(Inside(p).ctx.currentPage, original);
    EXPECT_TRUE(Inked(ed, 60));
    EXPECT_FALSE(Inked(ed, 150));
    EXPECT_GT(original->commandPool->ToUndoCommandCount(), 0);
    RunScript(ed, "tap Btn_Next\n");
    Settle(ed);
    EXPECT_TRUE(Inked(ed, 60));
    EXPECT_TRUE(Inked(ed, 150));
    // The copy is saved and opened like any page.
    Save(ed);
    const std::string copyName = Inside(p).ctx.PageList[2]->picName;
    Open(ed);
    Settle(ed);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 4u);
    EXPECT_EQ(Inside(p).ctx.PageList[2]->picName, copyName);
    Inside(p).ctx.cur_p = 2;
    p.ShowPage();
    Settle(ed);
    EXPECT_TRUE(Inked(ed, 60));
    EXPECT_TRUE(Inked(ed, 150));
    Inside(p).store.FinishWrites();
  }
}

TEST(PageOrder, ADuplicateThatCannotBeWrittenChangesNothing) {
  Editor ed;
  Painter& p = ed.painter();
  RunScript(ed, "tap Btn_Insert\n");
  Settle(ed);
  DrawRow(ed, 60);
  PageObj* original = Inside(p).ctx.currentPage;
  const fs::path folder = Inside(p).store.ProjectFolder();
  // No page has been stored yet: the folder is made by the first store, which this file stops.
  ASSERT_FALSE(fs::exists(folder));
  std::ofstream(folder) << "not a folder";
  const int failures = Inside(p).store.pageStoreFailures;
  p.OnBtnDuplicatePageClick();
  Settle(ed);
  EXPECT_EQ(Inside(p).store.pageStoreFailures, failures + 1);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 2u);
  EXPECT_EQ(Inside(p).ctx.cur_p, 1);
  EXPECT_EQ(Inside(p).ctx.currentPage, original);
  EXPECT_TRUE(original->shown());
  EXPECT_TRUE(Inked(ed, 60));
  fs::remove(folder);
}

TEST(PageOrder, MovingBackOrForwardThenSavingAndOpeningGivesTheNewOrder) {
  struct Case {
    const char* name;
    int cur;
    const char* button;
    int cur_after;
    std::vector<int> order_after;  // the original index of each page afterwards
  } cases[] = {
      {"back in the middle", 2, "Btn_MovePageBack", 1, {0, 2, 1, 3}},
      {"forward in the middle", 1, "Btn_MovePageForward", 2, {0, 2, 1, 3}},
      {"back to the first place", 1, "Btn_MovePageBack", 0, {1, 0, 2, 3}},
      {"forward from the first place", 0, "Btn_MovePageForward", 1, {1, 0, 2, 3}},
      {"forward to the last place", 2, "Btn_MovePageForward", 3, {0, 1, 3, 2}},
      {"back from the first place does nothing", 0, "Btn_MovePageBack", 0, {0, 1, 2, 3}},
      {"forward from the last place does nothing", 3, "Btn_MovePageForward", 3, {0, 1, 2, 3}},
  };
  const int kRow[] = {40, 90, 140, 190};  // each page's stroke
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    DrawRow(ed, kRow[0]);
    for (int i = 1; i < 4; ++i) {
      RunScript(ed, "tap Btn_Insert\n");
      Settle(ed);
      DrawRow(ed, kRow[i]);
    }
    Inside(p).ctx.cur_p = c.cur;
    p.ShowPage();
    Settle(ed);
    std::vector<std::string> names;
    for (auto& pg : Inside(p).ctx.PageList) names.push_back(pg->picName);
    Save(ed);
    const fs::path thumb = ed.root.path() / Inside(p).ctx.projectFileName /
                           (Inside(p).ctx.projectFileName + "_thumbnail.png");
    auto bytes = [](const fs::path& f) {
      std::ifstream in(f, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string thumbBefore = bytes(thumb);

    RunScript(ed, std::string("tap Btn_More\ntap ") + c.button + "\n");
    Settle(ed);
    EXPECT_EQ(Inside(p).ctx.cur_p, c.cur_after);
    ExpectTwoLive(p);
    EXPECT_TRUE(Inked(ed, kRow[c.cur])) << "the moved page stays the current page";
    Save(ed);
    EXPECT_EQ(bytes(thumb) != thumbBefore, c.order_after[0] != 0) << "the thumbnail shows page 1";

    Open(ed);
    Settle(ed);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Inside(p).ctx.PageList[i]->picName, names[c.order_after[i]]) << i;
      Inside(p).ctx.cur_p = i;
      p.ShowPage();
      Settle(ed);
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(Inked(ed, kRow[j]), j == c.order_after[i]) << "page " << i << " row " << j;
    }
  }
}

TEST(PageOrder, DuplicatingAndMovingDoNothingWhileAPageIsWrittenOrAPlayRuns) {
  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "writing" : "playing");
    Editor ed;
    Painter& p = ed.painter();
    for (const char* b : {"Btn_Insert", "Btn_Insert", "Btn_Previous"}) {
      RunScript(ed, std::string("tap ") + b + "\n");
      Settle(ed);
    }
    std::vector<PageObj*> before;
    for (auto& pg : Inside(p).ctx.PageList) before.push_back(pg.get());
    (writing ? Inside(p).ctx.isSaveingPage : Inside(p).ctx.play_flag) = true;
    for (const char* op :
         {"OnBtnDuplicatePageClick", "OnBtnMovePageBackClick", "OnBtnMovePageForwardClick"}) {
      ASSERT_TRUE(ed.driver->Call(op)) << op;
      ed.driver->Frame();
      EXPECT_EQ(Inside(p).ctx.cur_p, 1) << op;
      ASSERT_EQ(Inside(p).ctx.PageList.size(), 3u) << op;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Inside(p).ctx.PageList[i].get(), before[i]) << op;
      EXPECT_EQ(Inside(p).ctx.currentPage, before[1]) << op;
    }
    (writing ? Inside(p).ctx.isSaveingPage : Inside(p).ctx.play_flag) = false;
  }
}

}  // namespace
}  // namespace pomelu
