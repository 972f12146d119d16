// The main thread never waits for the disk in a frame: a script does what a user does — draws,
// undoes and redoes, picks colours from the swatches and the picker, changes the pen size, adds
// and turns pages, fills, switches the page strip (a preference) on and off, imports pages and a
// picture, saves and plays —
// with the file layer watched (engine::MainThreadFileWatch). Any open, read, write, flush,
// rename, removal or listing that the main thread makes inside a frame fails the test and is
// named; the same work done by the editor's own threads, or at start-up, is allowed. The files
// the script makes are then checked, so that a run that wrote nothing cannot pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/png.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;

constexpr char kUserScript[] = R"(
# Strokes, an undo and a redo.
drag 0 30 100 150 260 6
drag 0 40 300 140 60 8
key ctrl+z
key ctrl+shift+z
frame 2
# A swatch, the picker, and the pen size.
tap Btn_PenColor
tap Win_PenColor/Btn_Swatch2
frame 2
dragui Slider_PenSize 20 0 4
tap Win_PenColor/Btn_ColorPanel
tap ColorPanel
frame 2
tap Win_ColorPanel/Btn_Close
frame 2
drag 0 20 50 160 300 5
# Two more pages, drawn on (the first is stored then); back and forth.
call OnBtnInsertClick
frame 3
drag 0 30 80 120 200 6
call OnBtnInsertClick
frame 3
drag 0 60 80 120 300 6
key left
frame 3
key right
frame 3
# The bucket in a closed outline.
call OnBtnDrawCircleClick
drag 0 30 100 150 260 6
call OnBtnPaintBucketClick
down 0 90 180
frame
up 0
frame 3
# The page strip on and off: a preference, and thumbnails of stored pages.
tap Btn_More
tap Btn_PageStrip
frame 5
tap Btn_More
tap Btn_PageStrip
frame 2
)";

// Then the pages of a GIF and a picture on the current page are imported (IMPORT stands for the
// folder of the files), and the project is saved and played.
constexpr char kImportAndSaveScript[] = R"(
call ImportPages IMPORT/two.gif
frame 2
tap msg_box_ex(Clone)/Btn_Ok
frame 5
call ImportPicture IMPORT/dot.png
frame 3
# Save, then play and stop.
tap Btn_More
tap Btn_Save
frame 300
tap Btn_Play
frame 120
tap Btn_Play
frame 30
)";

TEST(MainThreadFiles, AUserScriptTouchesNoFileOnTheMainThreadInAFrame) {
  engine::testing::TempDir root;
  engine::EngineConfig cfg;
  cfg.screenWidth = 180;
  cfg.screenHeight = 360;
  cfg.preferencesPath = (root.path() / "settings" / "preferences.txt").string();
  engine::Engine engine(cfg);
  AnswerFirstStart(engine);
  EditorScene scene = BuildEditorScene(engine, (root.path() / "root").string());
  scene.painter->SetWritePagesInBackground(true);  // as the program runs
  scene.painter->SetProjectFolderClock(
      [&engine] { return DateTimeAfterMillennium(engine.clock().time()); });
  engine::HeadlessDriver driver(engine);
  std::ostringstream err;
  // Two 1 × 1 images and a 1 × 1 PNG to import.
  const fs::path import = root.path() / "import";
  fs::create_directory(import);
  const std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a',  1,    0,    1,    0, 0x80, 0, 0,
                                 255, 0,   0,   0,   0,   255,  0x2C, 0,    0,    0, 0,    1, 0,
                                 1,   0,   0,   2,   2,   0x44, 1,    0,    0x2C, 0, 0,    0, 0,
                                 1,   0,   1,   0,   0,   2,    2,    0x44, 1,    0, 0x3B};
  ASSERT_FALSE(engine::WriteFileAtomic(import / "two.gif", gif));
  ASSERT_FALSE(engine::WriteFileAtomic(
      import / "dot.png", engine::EncodePng(std::vector{engine::Color32{0, 0, 255, 255}}, 1, 1)));
  std::string script = std::string(kUserScript) + kImportAndSaveScript;
  for (size_t at; (at = script.find("IMPORT")) != std::string::npos;)
    script.replace(at, 6, import.string());
  {
    engine::MainThreadFileWatch watch;
    ASSERT_EQ(driver.RunScript(script, err), 0) << err.str();
    ASSERT_EQ(driver.EndRun(err), 0) << err.str();
    // Each distinct access once, with how often it was made.
    std::map<std::string, int> seen;
    for (const auto& a : watch.accesses())
      seen[std::string(engine::FileOpName(a.op)) + " " + a.path]++;
    std::string list;
    for (const auto& [what, n] : seen) list += "\n  " + what + " (x" + std::to_string(n) + ")";
    EXPECT_TRUE(seen.empty()) << "file work on the main thread in a frame:" << list;
  }
  engine.preferences().FinishWrites();

  // The script did what it is about: the strip's preference (off again), the picked colour, the
  // saved table and the list of projects are on the disk.
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(cfg.preferencesPath, bytes));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("=i:0"), std::string::npos);
  EXPECT_FALSE(engine::ReadWholeFile(root.path() / "root" / "app_info.data", bytes));
  EXPECT_FALSE(engine::ReadWholeFile(root.path() / "root" / "saveFileList.save", bytes));
  const fs::path project =
      root.path() / "root" / Inside(*scene.painter).ctx.projectFileName / "projectInfo.data";
  EXPECT_FALSE(engine::ReadWholeFile(project, bytes)) << project;
  // The three pages drawn and the two imported.
  EXPECT_EQ(Inside(*scene.painter).ctx.PageList.size(), 5u);
}

}  // namespace
}  // namespace pomelu
