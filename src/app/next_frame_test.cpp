// What background work hands back lands in the frame after the one that started it, never in
// the same one and never later, because the headless driver waits for the work before each
// frame and the editor's polling reads the workers' ends as of that wait: a fill's element, a
// page write's commit.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/test_support.h"
#include "format/picture_bytes.h"

namespace pomelu {
namespace {

using testing::Editor;

TEST(NextFrame, AFillLandsInTheFrameAfterTheTap) {
  Editor ed(240, 480);  // big enough that the workers are still at it when the frame goes on
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  ed.driver->Frame();
  for (int fill = 1; fill <= 3; ++fill) {
    SCOPED_TRACE(fill);
    const size_t before = ed.page().elements.size();
    ed.driver->Down(0, {120, 240});
    ed.driver->Frame();  // the fill starts
    EXPECT_TRUE(Inside(p).bucket.Busy());
    EXPECT_EQ(ed.page().elements.size(), before);
    ed.driver->Up(0);
    ed.driver->Frame();  // and lands
    EXPECT_FALSE(Inside(p).bucket.Busy());
    EXPECT_EQ(ed.page().elements.size(), before + 1);
  }
}

TEST(NextFrame, APageWriteIsCommittedAndTakenUpInTheFrameAfterItStarted) {
  Editor ed(240, 480);
  Painter& p = ed.painter();
  Inside(p).store.writeInBackground = true;
  ed.driver->Drag(0, {20, 100}, {200, 400}, 6);
  const std::string picName = ed.page().picName;
  // Two new pages: the first page leaves the two live ones and is written.
  p.OnBtnInsertClick();
  ed.driver->Frame(3);
  p.OnBtnInsertClick();
  int frames = 0;
  while (!Inside(p).store.writing() && frames < 100) ed.driver->Frame(), ++frames;
  ASSERT_TRUE(Inside(p).store.writing());
  const auto quarter = Inside(p).store.ProjectFolder() / QuarterFileName(picName, 0);
  ed.driver->Frame();
  EXPECT_FALSE(Inside(p).store.writing());
  EXPECT_TRUE(std::filesystem::exists(quarter));
  EXPECT_TRUE(Inside(p).ctx.PageList[0]->isEmpty);
}

}  // namespace
}  // namespace pomelu
