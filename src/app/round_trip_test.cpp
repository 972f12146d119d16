// The whole way of a user's work: draw on several pages, turn pages with the buttons, save, quit,
// start again, open the project from the list and find every page as drawn — all by taps and
// drags through the headless driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/test_support.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;

void RunScript(testing::Editor& ed, const std::string& script) {
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript(script, err), 0) << err.str();
}

TEST(RoundTrip, DrawSaveQuitStartAgainOpenAndFindEveryPage) {
  testing::TempDir root;
  std::string project;
  {
    testing::Editor ed;
    Inside(ed).ctx.gameInfo->storeRootFile = root.path().string();
    Inside(ed).store.PrepareProjectFolder();
    // Page 1: a horizontal stroke; page 2: a vertical one; page 3: a rectangle.
    RunScript(ed,
              "drag 0 20 120 100 120 8\n"
              "tap Btn_Insert\nframe 3\n"
              "drag 0 60 60 60 180 8\n"
              "tap Btn_Insert\nframe 3\n"
              "call OnBtnDrawRectangleClick\n"
              "drag 0 30 80 90 160 6\n"
              "tap Btn_Erase\n"
              "tap Btn_Previous\nframe 3\n"
              "tap Btn_More\ntap Btn_Save\nframe 700\n");
    ASSERT_EQ(Inside(ed).ctx.PageList.size(), 3u);
    EXPECT_EQ(Inside(ed).ctx.cur_p, 1);
    EXPECT_EQ(ed.state(), State::stop);
    project = Inside(ed).ctx.projectFileName;
    ASSERT_TRUE(fs::exists(root.path() / project / (project + "_thumbnail.png")));
  }  // quit

  testing::Editor ed;  // start again
  Inside(ed).ctx.gameInfo->storeRootFile = root.path().string();
  RunScript(ed, "tap Btn_More\ntap Btn_Open\nframe\n");
  ASSERT_TRUE(ed.driver->CenterOf("Item_" + project)) << "the project is listed";
  RunScript(ed, "tap Item_" + project + "\nframe\ntap Btn_Ok\nframe 3\n");
  Painter& p = ed.painter();
  ASSERT_EQ(Inside(p).ctx.projectFileName, project);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 3u);
  EXPECT_EQ(Inside(p).ctx.cur_p, 2);
  EXPECT_EQ(ed.scene.pageLabel->text(), "3");
  // Page 3: the rectangle's left side; nothing of the other pages on it.
  EXPECT_EQ(ed.LayerPixel(0, 30, 120).a, 255);
  EXPECT_EQ(ed.LayerPixel(0, 60, 60).a, 0);
  RunScript(ed, "tap Btn_Previous\nframe 3\n");
  EXPECT_EQ(ed.LayerPixel(0, 60, 150).a, 255);  // page 2's vertical stroke
  EXPECT_EQ(ed.LayerPixel(0, 45, 120).a, 0);
  RunScript(ed, "tap Btn_Previous\nframe 3\n");
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
  EXPECT_EQ(ed.LayerPixel(0, 50, 120).a, 255);  // page 1's horizontal stroke
  EXPECT_EQ(ed.LayerPixel(0, 60, 170).a, 0);
}

}  // namespace
}  // namespace pomelu
