// Undo and redo of page operations through a whole headless editor: right after an insert, a
// delete, a duplicate or a move, undo gives back the same pages in the same order, with their
// drawings and their own histories, and the same files once saved; redo does the operation
// again. Once the current page was drawn on, undo is that page's again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

void Settle(Editor& ed) {
  for (int i = 0; i < 2000 && (Inside(ed).ctx.isSaveingPage || Inside(ed).store.writing() ||
                               ed.state() != State::stop);
       ++i)
    ed.driver->Frame();
  ed.driver->Frame(3);
}

// What the project is: its pages in order (by picture name), the current one, each page's own
// history, and, saved, the files of its folder.
struct Snapshot {
  std::vector<std::string> pages;
  std::vector<int> steps;
  int cur = 0;
  std::map<std::string, std::string> files;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(Editor& ed) {
  Painter& p = ed.painter();
  p.OnBtnSaveClick();
  Settle(ed);
  Inside(p).store.FinishWrites();
  Snapshot s;
  for (auto& page : Inside(p).ctx.PageList) {
    s.pages.push_back(page->picName);
    s.steps.push_back(page->commandPool ? page->commandPool->ToUndoCommandCount() : 0);
  }
  s.cur = Inside(p).ctx.cur_p;
  // Saved, the folder holds the pictures of the pages in the project and no others (none of a
  // page an undo took out or a delete took away).
  std::set<std::string> pictures;
  for (auto& page : Inside(p).ctx.PageList) {
    pictures.insert(page->picName);
    for (const LayerObj& l : page->layers) pictures.insert(l.picName);
  }
  for (const auto& e : fs::directory_iterator(Inside(p).store.ProjectFolder())) {
    const std::string name = e.path().filename().string();
    const auto cut = name.rfind(".png_");
    EXPECT_TRUE(cut == std::string::npos || pictures.count(name.substr(0, cut + 4)))
        << "a picture of no page of the project: " << name;
    std::ifstream in(e.path(), std::ios::binary);
    s.files[name] = {std::istreambuf_iterator<char>(in), {}};
  }
  return s;
}

TEST(PageOperationHistory, UndoGivesBackTheSamePagesAndFilesAndRedoDoesItAgain) {
  struct Case {
    const char* name;
    void (Painter::*op)();
  } const cases[] = {
      {"insert", &Painter::OnBtnInsertClick},
      {"delete", &Painter::OnBtnDeleteClick},
      {"duplicate", &Painter::OnBtnDuplicatePageClick},
      {"move back", &Painter::OnBtnMovePageBackClick},
      {"move forward", &Painter::OnBtnMovePageForwardClick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    Inside(p).store.writeInBackground = true;
    // Three pages, a stroke on each at its own height; the middle one current.
    for (int i = 0; i < 3; ++i) {
      if (i) p.OnBtnInsertClick(), Settle(ed);
      ed.driver->Drag(0, {20, 40.0f + 60 * i}, {100, 40.0f + 60 * i}, 6);
      ed.driver->Frame(2);
    }
    p.OnBtnPreviousClick();
    Settle(ed);
    const Snapshot before = Take(ed);
    const int steps = Inside(p).ctx.currentPage->commandPool->ToUndoCommandCount();
    ASSERT_EQ(steps, 1);

    (p.*c.op)();
    Settle(ed);
    const Snapshot done = Take(ed);
    ASSERT_NE(done.pages, before.pages);

    p.OnBtnUndoClick();
    Settle(ed);
    EXPECT_EQ(Take(ed), before);
    // The page is back with its drawing and its own history: undo there takes its stroke.
    EXPECT_EQ(ed.LayerPixel(0, 60, 100).a, 255);
    EXPECT_EQ(Inside(p).ctx.currentPage->commandPool->ToUndoCommandCount(), steps);

    // Redo after that save (which took the files of the page out of the project away) gives back
    // the same project, files and all: the page it brings back is written whole again.
    p.OnBtnRedoClick();
    Settle(ed);
    EXPECT_EQ(Take(ed), done);

    // Drawn on after the operation, undo is the page's own.
    ed.driver->Drag(0, {20, 200}, {100, 200}, 6);
    ed.driver->Frame(2);
    auto names = [&] {
      std::vector<std::string> out;
      for (auto& page : Inside(p).ctx.PageList) out.push_back(page->picName);
      return out;
    };
    const auto pagesNow = names();
    ASSERT_EQ(ed.LayerPixel(0, 60, 200).a, 255);
    p.OnBtnUndoClick();
    Settle(ed);
    EXPECT_EQ(names(), pagesNow);
    EXPECT_EQ(ed.LayerPixel(0, 60, 200).a, 0);
  }
}

// Undo right after a delete is the delete's, also while a page write holds page operations back:
// then it does nothing, instead of taking the last stroke off the page shown meanwhile.
TEST(PageOperationHistory, AnUndoHeldBackByAWriteTakesNothingElse) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 60}, {100, 60}, 6);
  ed.driver->Frame(2);
  p.OnBtnInsertClick();
  Settle(ed);
  p.OnBtnDeleteClick();
  Settle(ed);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 1u);
  ASSERT_EQ(ed.LayerPixel(0, 60, 60).a, 255);
  Inside(p).ctx.isSaveingPage = true;
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(Inside(p).ctx.PageList.size(), 1u);
  EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 255) << "the stroke stays";
  EXPECT_EQ(Inside(p).ctx.currentPage->commandPool->ToUndoCommandCount(), 1);
  Inside(p).ctx.isSaveingPage = false;
  p.OnBtnUndoClick();
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.PageList.size(), 2u) << "the delete is undone once the write is over";
  EXPECT_EQ(Inside(p).ctx.cur_p, 1);
}

TEST(PageOperationHistory, ADeleteTellsWhichPageWent) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnInsertClick();
  Settle(ed);
  p.OnBtnDeleteClick();
  Settle(ed);
  ASSERT_NE(ed.scene.ui, nullptr);
  ASSERT_NE(ed.scene.ui->Text_tip, nullptr);
  EXPECT_TRUE(ed.scene.ui->Text_tip->gameObject().activeSelf());
  EXPECT_EQ(ed.scene.ui->Text_tip->text(), "Page 2 deleted. Undo brings it back.");
}

}  // namespace
}  // namespace pomelu
