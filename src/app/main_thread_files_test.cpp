// The main thread never waits for the disk in a frame: a script does what a user does — draws,
// undoes and redoes, picks colours from the swatches and the picker, changes the pen size, adds
// and turns pages, fills, switches the page strip (a preference) on and off, saves and plays —
// with the file layer watched (engine::MainThreadFileWatch). Any open, read, write, flush,
// rename, removal or listing that the main thread makes inside a frame fails the test and is
// named; the same work done by the editor's own threads, or at start-up, is allowed. The files
// the script makes are then checked, so that a run that wrote nothing cannot pass.
//
// A table of shorter scripts walks the rarer paths the same way, each on a storage root laid out
// for it: the open window with its thumbnails and a playing GIF row, deleting a project,
// duplicating a page, the crash journal's answers, Discard and New project.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/png.h"
#include "format/project_journal.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "format/thumbnail.h"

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
  {
    engine::MainThreadFileWatch watch;
    ASSERT_EQ(driver.RunScript(kUserScript, err), 0) << err.str();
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
  EXPECT_EQ(Inside(*scene.painter).ctx.PageList.size(), 3u);
}

// ----- the rarer paths ------------------------------------------------------------------------

constexpr int kW = 180, kH = 360;

// A whole editor as the program runs it, on the storage root `root`.
struct WatchedEditor {
  explicit WatchedEditor(const fs::path& settings, const fs::path& root) {
    cfg.screenWidth = kW;
    cfg.screenHeight = kH;
    cfg.preferencesPath = (settings / "preferences.txt").string();
    engine = std::make_unique<engine::Engine>(cfg);
    AnswerFirstStart(*engine);
    scene = BuildEditorScene(*engine, root.string());
    scene.painter->SetWritePagesInBackground(true);
    scene.painter->SetProjectFolderClock(
        [this] { return DateTimeAfterMillennium(engine->clock().time()); });
    driver = std::make_unique<engine::HeadlessDriver>(*engine);
  }
  ~WatchedEditor() { engine->preferences().FinishWrites(); }
  engine::EngineConfig cfg;
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;
};

// Runs `script` to its end with the watch armed; the accesses seen, one line each.
std::string RunWatched(WatchedEditor& ed, const std::string& script) {
  std::ostringstream err;
  std::map<std::string, int> seen;
  {
    engine::MainThreadFileWatch watch;
    EXPECT_EQ(ed.driver->RunScript(script, err), 0) << err.str();
    EXPECT_EQ(ed.driver->EndRun(err), 0) << err.str();
    for (const auto& a : watch.accesses())
      seen[std::string(engine::FileOpName(a.op)) + " " + a.path]++;
  }
  std::string list;
  for (const auto& [what, n] : seen) list += "\n  " + what + " (x" + std::to_string(n) + ")";
  return list;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A saved project of one page under `root`, listed, with its thumbnail and the table's name.
void WriteSavedProject(const fs::path& root, const std::string& folder, const std::string& name) {
  ProjectTable t;
  t.layerCount = 2;
  t.name = name;
  t.pages.push_back({"p1", {"l1", "l2"}});
  WriteFile(root / folder / kProjectTableFileName, WriteProjectTable(t));
  std::vector<engine::Color32> px(size_t(kThumbnailWidth) * kThumbnailHeight, {200, 40, 40, 255});
  WriteFile(root / folder / (folder + kThumbnailSuffix),
            engine::EncodePng(px, kThumbnailWidth, kThumbnailHeight));
  ListReadResult list = ReadSaveFileList(root / kSaveFileListFileName);
  list.list.fileList.push_back(MakeCurrentFileInfo(folder));
  ASSERT_FALSE(WriteSaveFileList(root / kSaveFileListFileName, list.list));
}

// The smallest whole GIF: one white pixel.
const std::vector<uint8_t> kTinyGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0,    1,    0, 0x80, 0,
                                       0,   255, 255, 255, 0,   0,   0, 0x2C, 0,    0, 0,    0,
                                       1,   0,   1,   0,   0,   0,   2, 2,    0x44, 1, 0,    0x3B};

// What a first run leaves behind when it is killed: a project drawn on, stored after the pause
// and journaled, never saved.
void LeaveJournal(const fs::path& settings, const fs::path& root) {
  WatchedEditor first(settings, root);
  std::ostringstream err;
  ASSERT_EQ(first.driver->RunScript("drag 0 30 100 150 260 6\nframe 1200\n", err), 0) << err.str();
  ASSERT_EQ(first.driver->EndRun(err), 0) << err.str();
  ASSERT_EQ(FindJournals(root).size(), 1u) << "the first run left no journal";
}

size_t Listed(const fs::path& root) {
  return ReadSaveFileList(root / kSaveFileListFileName).list.fileList.size();
}

TEST(MainThreadFiles, TheRarerPathsTouchNoFileOnTheMainThreadInAFrame) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& settings, const fs::path& root)> before;
    std::string script;
    // What the script did, looked at afterwards, so that a path that did nothing cannot pass.
    std::function<void(WatchedEditor& ed, const fs::path& root)> check;
  };
  const Case cases[] = {
      {"the open window, its thumbnails, a GIF row and a tap on a row",
       [](const fs::path&, const fs::path& root) {
         WriteSavedProject(root, "File2020", "");
         WriteSavedProject(root, "File2021", "Walk cycle");
         WriteFile(root / "File2021.gif", kTinyGif);
       },
       "tap Btn_More\ntap Btn_Open\nframe 5\ntap Item_File2020\nframe\n"
       "tap Msg_box(Clone)/Btn_Cancel\nframe 3\n",
       [](WatchedEditor& ed, const fs::path&) {
         engine::SceneObject* row = ed.engine->scene().FindAny("Item_File2021");
         ASSERT_NE(row, nullptr) << "the window shows the list";
         EXPECT_TRUE(row->activeInHierarchy());
         EXPECT_NE(row->Find("Image_pic")->GetComponent<engine::RawImage>()->texture(), nullptr);
       }},
      {"deleting a project from the open window",
       [](const fs::path&, const fs::path& root) {
         WriteSavedProject(root, "File2020", "");
         WriteSavedProject(root, "File2021", "");
       },
       "tap Btn_More\ntap Btn_Open\nframe 3\ndragui Item_File2020 0 0 70\n"
       "tap Msg_box(Clone)/Btn_Ok\nframe 3\n",
       [](WatchedEditor&, const fs::path& root) {
         EXPECT_FALSE(fs::exists(root / "File2020"));
         EXPECT_EQ(Listed(root), 1u);
       }},
      {"duplicating a drawn page", nullptr,
       "drag 0 30 100 150 260 6\ntap Btn_More\ntap Btn_DuplicatePage\nframe 5\n"
       "drag 0 40 300 140 60 8\nkey left\nframe 3\n",
       [](WatchedEditor& ed, const fs::path& root) {
         const EditorContext& ctx = Inside(*ed.scene.painter).ctx;
         ASSERT_EQ(ctx.PageList.size(), 2u);
         EXPECT_EQ(ctx.cur_p, 0);
         EXPECT_NE(ctx.PageList[1]->picName, ctx.PageList[0]->picName);
         // The copy's pictures are files of their own.
         for (const auto& page : ctx.PageList)
           EXPECT_TRUE(fs::exists(root / ctx.projectFileName / (page->layers[0].picName + "_0")))
               << page->layers[0].picName;
       }},
      {"bringing back the work of a killed run", LeaveJournal,
       "frame\ntap msg_box_ex(Clone)/Btn_Ok\nframe 3\ndrag 0 40 300 140 60 8\nframe 3\n",
       [](WatchedEditor& ed, const fs::path& root) {
         const EditorContext& ctx = Inside(*ed.scene.painter).ctx;
         EXPECT_TRUE(fs::exists(root / ctx.projectFileName)) << "the killed run's folder is open";
         EXPECT_TRUE(ed.scene.painter->hasUnsavedWork());
       }},
      {"setting the work of a killed run aside", LeaveJournal,
       "frame\ntap msg_box_ex(Clone)/Btn_Cancel\nframe 3\n",
       [](WatchedEditor&, const fs::path& root) {
         EXPECT_TRUE(FindJournals(root).empty());
         EXPECT_EQ(Listed(root), 1u) << "the project no save kept is listed";
       }},
      {"Discard of a project no save kept, and New project", nullptr,
       "drag 0 30 100 150 260 6\nframe 1200\ntap Btn_Menu\ntap Win_Menu/Btn_NewProject\n"
       "frame\ntap msg_box_ex(Clone)/Btn_Discard\nframe 3\ndrag 0 40 300 140 60 8\nframe 3\n",
       [](WatchedEditor& ed, const fs::path& root) {
         const EditorContext& ctx = Inside(*ed.scene.painter).ctx;
         EXPECT_NE(ctx.projectFileName, "File200011000");
         EXPECT_FALSE(fs::exists(root / "File200011000")) << "the discarded work's folder went";
         EXPECT_TRUE(FindJournals(root).empty());
       }},
      {"converting a project of an older release",
       [](const fs::path&, const fs::path& root) {
         ProjectTable t;
         t.layerCount = 2;
         std::vector<engine::Color32> px(size_t(kW) * kH, {0, 0, 0, 0});
         for (int y = 100; y < 120; ++y)
           for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = {30, 90, 200, 255};
         for (int i = 0; i < 2; ++i) {
           const std::string n = std::to_string(i);
           t.pages.push_back({"p" + n + ".png", {"a" + n + ".png", "b" + n + ".png"}});
           WriteFile(root / "File2019" / ("a" + n + ".png"), engine::EncodePng(px, kW, kH));
         }
         WriteFile(root / "File2019" / kProjectTableFileName, WriteProjectTable(t));
         FileInfo e = MakeCurrentFileInfo("File2019");
         e.releaseNum = 4;
         ASSERT_FALSE(WriteSaveFileList(root / kSaveFileListFileName, SaveFile{{e}}));
       },
       "tap Btn_More\ntap Btn_Open\nframe 3\ntap Item_File2019\nframe\n"
       "tap Msg_box(Clone)/Btn_Ok\nframe\ntap msg_box_ex(Clone)/Btn_Ok\nframe 40\n"
       "drag 0 40 300 140 60 8\nframe 3\n",
       [](WatchedEditor& ed, const fs::path& root) {
         const EditorContext& ctx = Inside(*ed.scene.painter).ctx;
         EXPECT_EQ(ctx.PageList.size(), 2u);
         EXPECT_NE(ctx.projectFileName, "File2019");
         EXPECT_EQ(Listed(root), 2u) << "the converted project is listed";
       }},
      {"exporting the GIF and the video", nullptr,
       "drag 0 30 100 150 260 6\ncall OnBtnInsertClick\nframe 3\ndrag 0 40 300 140 60 8\n"
       "tap Btn_More\ntap Btn_Export\nframe 400\ncall OnBtnExportMp4Click\nframe 400\n",
       [](WatchedEditor& ed, const fs::path& root) {
         const std::string name = Inside(*ed.scene.painter).ctx.projectFileName;
         EXPECT_TRUE(fs::exists(root / (name + ".gif")));
         EXPECT_TRUE(fs::exists(root / (name + ".mp4")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::testing::TempDir dir;
    const fs::path settings = dir.path() / "settings", root = dir.path() / "root";
    fs::create_directories(root);
    if (c.before) c.before(settings, root);
    if (::testing::Test::HasFatalFailure()) continue;
    WatchedEditor ed(settings, root);
    const std::string seen = RunWatched(ed, c.script);
    EXPECT_TRUE(seen.empty()) << "file work on the main thread in a frame:" << seen;
    c.check(ed, root);
  }
}

}  // namespace
}  // namespace pomelu
