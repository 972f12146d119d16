// Storing and loading pages through a whole headless editor: the files a store writes (and does
// not write), the pixels that come back, a stored page's memory, failed writes and damaged files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_set.h"
#include "engine/platform/process_memory.h"
#include "engine/render/render_system.h"
#include "format/picture_bytes.h"
#include "format/project_table.h"
#include "format/thumbnail.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::Color32;
using testing::Editor;

// A thick opaque stroke on layer `layer` of the current page between two screen points, added
// the way the tools add their elements.
engine::ObjectRef AddStroke(Editor& ed, int layer, engine::Vec2 a, engine::Vec2 b, Color c) {
  return testing::AddStroke(ed, a, b, c, 0.1f, layer);
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The files of a folder with an identity that changes whenever a file is written again (a write
// replaces the file, so the inode changes) or touched.
std::map<std::string, std::pair<ino_t, long long>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::pair<ino_t, long long>> out;
  for (auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    out[e.path().filename().string()] = {st.st_ino,
                                         st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return out;
}

std::vector<std::string> QuarterNames(const std::string& picName) {
  std::vector<std::string> out;
  for (int k = 0; k < kQuarterCount; ++k) out.push_back(QuarterFileName(picName, k));
  return out;
}

std::vector<Color32> LayerView(Editor& ed, int layer) {
  return Inside(ed).ctx.cameraList.at(2 * layer)->targetTexture()->ReadPixels();
}

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

TEST(PageStorage, NewPageWritesEveryPictureAndLoadsBackWhatWasRendered) {
  Editor ed;
  Painter& p = ed.painter();
  const int W = Inside(p).ctx.width, H = Inside(p).ctx.height;
  AddStroke(ed, 0, {10, 120}, {110, 120}, kRed);  // across
  AddStroke(ed, 1, {60, 40}, {60, 200}, kBlue);   // down, over the red one in the middle
  ed.driver->Frame();
  const auto view0 = LayerView(ed, 0), view1 = LayerView(ed, 1);
  ASSERT_EQ(view0[120 * W + 20].a, 255);
  ASSERT_EQ(view1[100 * W + 60].a, 255);

  PageObj& page = ed.page();
  Inside(p).store.MovePageToHardware(0);
  // The store runs within the call; only its last one-frame wait is left.
  EXPECT_TRUE(page.isEmpty);
  EXPECT_FALSE(Inside(p).ctx.isSaveingPage);
  EXPECT_EQ(Inside(p).store.cur_saveing_page, -1);
  EXPECT_FALSE(page.isUpdate || page.layers[0].is_update || page.layers[1].is_update);
  EXPECT_TRUE(page.elements.empty() && page.layers[0].elements.empty());
  // A stored page keeps neither scene objects nor pixels.
  EXPECT_EQ(page.container(), nullptr);
  for (auto& l : page.layers) EXPECT_FALSE(l.hasPicture()) << "a stored page holds pixels";

  // Two layers and the composite as four quarters each, the thumbnail, and the marker.
  std::set<std::string> expected = {".nomedia", Inside(p).ctx.projectFileName + "_thumbnail.png"};
  for (const std::string* n : {&page.layers[0].picName, &page.layers[1].picName, &page.picName})
    for (auto& q : QuarterNames(*n)) expected.insert(q);
  std::set<std::string> files;
  for (auto& [name, id] : Snapshot(Inside(p).store.ProjectFolder())) files.insert(name);
  EXPECT_EQ(files, expected);

  // The composite: layer 1 over layer 0.
  auto all = ReadPicture(Inside(p).store.ProjectFolder(), page.picName, size_t(W) * H);
  ASSERT_FALSE(all.damaged);
  EXPECT_EQ(all.pixels[120 * W + 20], (Color32{255, 0, 0, 255}));  // only the red stroke
  EXPECT_EQ(all.pixels[120 * W + 60], (Color32{0, 0, 255, 255}));  // blue covers red
  EXPECT_EQ(all.pixels[100 * W + 60], (Color32{0, 0, 255, 255}));
  EXPECT_EQ(all.pixels[10 * W + 10].a, 0);
  std::vector<uint8_t> png;
  ASSERT_FALSE(engine::ReadWholeFile(
      Inside(p).store.ProjectFolder() / (Inside(p).ctx.projectFileName + "_thumbnail.png"), png));
  auto thumb = DecodePng(png);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 150);
  EXPECT_EQ(thumb->height, 75);

  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  EXPECT_FALSE(page.isEmpty);
  EXPECT_FALSE(page.isUpdate);
  EXPECT_FALSE(page.container()->activeSelf());  // the caller shows it
  // The layer pictures are what the save cameras rendered, which is what the views showed.
  EXPECT_EQ(page.layers[0].texture->pixels(), view0);
  EXPECT_EQ(page.layers[1].texture->pixels(), view1);

  // Shown again, the strokes are now pixels of the pictures: the same wherever they are opaque.
  p.ShowPage();
  ed.driver->Frame();
  EXPECT_TRUE(page.container()->activeSelf());
  for (int layer = 0; layer < 2; ++layer) {
    const auto& before = layer == 0 ? view0 : view1;
    const auto now = LayerView(ed, layer);
    int opaque = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i].a != 255) continue;
      ++opaque;
      ASSERT_EQ(now[i], before[i]) << "layer " << layer << " pixel " << i;
    }
    EXPECT_GT(opaque, 100);
  }
}

// A page stored while the canvas is zoomed writes what one stored at the start-up view writes; the
// pictures come from the kept start-up view of the page rather than from drawing every stroke.
TEST(PageStorage, APageStoredWhileZoomedWritesTheStartUpViewFromItsKeptPicture) {
  std::vector<std::vector<uint8_t>> files[2];
  int drawnWhileStoring[2] = {0, 0};
  for (int zoomed : {0, 1}) {
    SCOPED_TRACE(zoomed ? "zoomed" : "start-up view");
    Editor ed;
    Painter& p = ed.painter();
    if (zoomed) {
      Inside(p).view.distance = 35;
      Inside(p).view.cameraPosition = {0.05f, -0.0457f};
      ed.driver->Frame(40);
    }
    PageObj& page = ed.page();
    for (int i = 0; i < 30; ++i) {
      engine::SceneObject* o = p.scene().Instantiate("line", page.layers[0].object());
      auto* lr = o->GetComponent<engine::PolylineRenderer>();
      lr->SetPositions({{-0.4f + 0.02f * i, -0.8f, 1}, {0.3f, 0.8f - 0.03f * i, 1}});
      lr->set_startWidth(0.05f);
      lr->set_endWidth(0.05f);
      lr->set_startColor({0.2f, 0.5f, 0.1f * (i % 10), 1});
      lr->set_endColor(lr->startColor());
      lr->set_sortingOrder(page.sortingOrder++);
      page.AddElements(o->ref(), 0);
    }
    ed.driver->Frame(2);
    std::vector<std::string> names = {page.layers[0].picName, page.picName};
    ed.engine->render().ResetStats();
    Inside(p).store.MovePageToHardware(0);
    ASSERT_TRUE(page.isEmpty);
    drawnWhileStoring[zoomed] = ed.engine->render().stats().renderersDrawn;
    for (const std::string& name : names)
      for (const std::string& q : QuarterNames(name))
        files[zoomed].push_back(FileBytes(Inside(p).store.ProjectFolder() / q));
  }
  EXPECT_TRUE(files[0] == files[1]);
  // The newest strokes, kept out of the picture, and the layer backgrounds.
  EXPECT_LE(drawnWhileStoring[1], int(engine::RenderSystem::kMostChanging) + 2);
}

TEST(PageStorage, OnlyChangedPicturesAreWritten) {
  Editor ed;
  Painter& p = ed.painter();
  AddStroke(ed, 0, {10, 120}, {110, 120}, kRed);
  Inside(p).store.MovePageToHardware(0);
  ed.driver->Frame();
  PageObj& page0 = *Inside(p).ctx.PageList[0];
  const fs::path folder = Inside(p).store.ProjectFolder();
  const std::string thumbnail = Inside(p).ctx.projectFileName + "_thumbnail.png";

  // Loaded and put away again unchanged: no file is touched, and the pixels go.
  auto before = Snapshot(folder);
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  EXPECT_TRUE(page0.layers[0].hasPicture());
  Inside(p).store.MovePageToHardware(0);
  EXPECT_TRUE(page0.isEmpty);
  EXPECT_FALSE(page0.layers[0].hasPicture() || page0.layers[1].hasPicture());
  EXPECT_EQ(Snapshot(folder), before);

  // Only layer 0 changed: its quarters, the composite and the thumbnail are written again;
  // layer 1's quarters stay.
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  Inside(p).ctx.currentPage = &page0;
  AddStroke(ed, 0, {10, 60}, {110, 60}, kBlue);
  Inside(p).store.MovePageToHardware(0);
  ed.driver->Frame();
  auto after = Snapshot(folder);
  std::set<std::string> rewritten;
  for (auto& [name, id] : after)
    if (before.at(name) != id) rewritten.insert(name);
  std::set<std::string> expected = {thumbnail};
  for (auto& q : QuarterNames(page0.layers[0].picName)) expected.insert(q);
  for (auto& q : QuarterNames(page0.picName)) expected.insert(q);
  EXPECT_EQ(rewritten, expected);

  // Another page changed: the thumbnail of page 0 stays as it was.
  p.OnBtnInsertClick();  // page 1, current; page 0 is its previous page and live again
  ASSERT_EQ(Inside(p).ctx.cur_p, 1);
  AddStroke(ed, 1, {60, 40}, {60, 200}, kRed);
  before = Snapshot(folder);
  Inside(p).store.MovePageToHardware(1);
  after = Snapshot(folder);
  EXPECT_EQ(after.at(thumbnail), before.at(thumbnail));
  EXPECT_EQ(after.count(QuarterFileName(Inside(p).ctx.PageList[1]->picName, 0)), 1u);
}

// A write that fails ends the store cleanly: the page stays live with what was drawn on it, the
// flags are clear, a long operation returns to `stop`, and files written before survive.
TEST(PageStorage, FailedWriteKeepsThePageLiveAndTheStateClean) {
  struct Case {
    const char* name;
    std::function<void(Painter&)> breakDisk;
    std::function<void(Painter&)> mendDisk;
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const Case cases[] = {
      {"project folder is a file",
       [](Painter& p) {
         fs::rename(Inside(p).store.ProjectFolder(),
                    Inside(p).store.ProjectFolder().string() + ".aside");
         std::ofstream(Inside(p).store.ProjectFolder()) << "not a folder";
       },
       [](Painter& p) {
         fs::remove(Inside(p).store.ProjectFolder());
         fs::rename(Inside(p).store.ProjectFolder().string() + ".aside",
                    Inside(p).store.ProjectFolder());
       }},
      {"no space left (file size limit)",
       [&saved](Painter&) {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit small = saved;
         small.rlim_cur = 8;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&saved](Painter&) {
         setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    PageObj& page = ed.page();
    // A first store that succeeds, so that there are files to keep.
    AddStroke(ed, 0, {10, 120}, {110, 120}, kRed);
    Inside(p).store.MovePageToHardware(0);
    ASSERT_TRUE(page.isEmpty);
    ASSERT_TRUE(Inside(p).store.LoadPage(0));
    p.ShowPage();
    ed.driver->Frame();
    const auto stored =
        ReadPicture(Inside(p).store.ProjectFolder(), page.layers[0].picName, Inside(p).ctx.pixsCnt);
    engine::ObjectRef second = AddStroke(ed, 0, {10, 60}, {110, 60}, kBlue);
    ed.driver->Frame();
    const int inked = ed.CountInked(0, 254);

    Inside(p).ctx.gameState.state = State::save;  // as during a project save
    c.breakDisk(p);
    Inside(p).store.MovePageToHardware(0);
    c.mendDisk(p);

    EXPECT_FALSE(page.isEmpty);
    EXPECT_TRUE(page.isUpdate);
    EXPECT_TRUE(second);  // still a stroke of the page
    EXPECT_EQ(page.elements.size(), 1u);
    EXPECT_FALSE(Inside(p).ctx.isSaveingPage);
    EXPECT_EQ(Inside(p).store.cur_saveing_page, -1);
    EXPECT_EQ(Inside(p).store.pageStoreFailures, 1);
    EXPECT_TRUE(Inside(p).store.lastPageStoreError);
    EXPECT_EQ(Inside(p).ctx.gameState.state, State::stop);
    EXPECT_TRUE(page.container()->activeSelf());
    EXPECT_EQ(page.container()->position(), GameInfo::CurrentPageOffset);
    ed.driver->Frame();
    EXPECT_EQ(ed.CountInked(0, 254), inked);  // nothing drawn is gone from the screen
    auto now =
        ReadPicture(Inside(p).store.ProjectFolder(), page.layers[0].picName, Inside(p).ctx.pixsCnt);
    EXPECT_FALSE(now.damaged);
    EXPECT_EQ(now.pixels, stored.pixels) << "an old file was damaged";

    // With the disk mended the same page stores, both strokes in its picture.
    Inside(p).store.MovePageToHardware(0);
    EXPECT_TRUE(page.isEmpty);
    ASSERT_TRUE(Inside(p).store.LoadPage(0));
    const auto& px = page.layers[0].texture->pixels();
    int opaque = 0;
    for (auto& c32 : px) opaque += c32.a == 255;
    EXPECT_EQ(opaque, inked);
  }
}

// Written in the background, as the program does it: the page leaves the scene at once, its
// files are in place once the write is finished (a load, a save or the next store waits for it),
// and a write that fails keeps the page as its files' bytes in memory, from which it comes back
// live with everything it showed.
TEST(PageStorage, APageWrittenInTheBackgroundIsStoredAtOnceAndItsFilesFollow) {
  Editor ed;
  Painter& p = ed.painter();
  Inside(p).store.writeInBackground = true;
  PageObj& page = ed.page();
  AddStroke(ed, 0, {10, 120}, {110, 120}, kRed);
  ed.driver->Frame();
  const auto view0 = Inside(ed).ctx.cameraList[0]->targetTexture()->ReadPixels();
  Inside(p).store.MovePageToHardware(0);
  EXPECT_TRUE(page.isEmpty);
  EXPECT_EQ(page.container(), nullptr);
  EXPECT_FALSE(Inside(p).ctx.isSaveingPage);
  // Loaded back at once, from the pictures being written: what the view showed.
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  EXPECT_EQ(page.layers[0].texture->pixels(), view0);
  EXPECT_FALSE(page.layers[1].hasPicture());  // the empty layer
  // The files hold the same once the write is done.
  Inside(p).store.FinishWrites();
  auto files =
      ReadPicture(Inside(p).store.ProjectFolder(), page.layers[0].picName, Inside(p).ctx.pixsCnt);
  EXPECT_FALSE(files.damaged);
  EXPECT_EQ(files.pixels, view0);
  p.ShowPage();
  ed.driver->Frame();

  // A write that fails: the page stays out of the scene, kept as the bytes of its files, and the
  // user is told that storage fails.
  AddStroke(ed, 0, {10, 60}, {110, 60}, kBlue);
  ed.driver->Frame();
  const int inked = ed.CountInked(0, 254);
  const fs::path folder = Inside(p).store.ProjectFolder();
  fs::rename(folder, folder.string() + ".aside");
  std::ofstream(folder) << "not a folder";
  const int failures = Inside(p).store.pageStoreFailures;
  Inside(p).store.MovePageToHardware(0);
  EXPECT_TRUE(page.isEmpty);
  Inside(p).store.FinishWrites();
  EXPECT_EQ(Inside(p).store.pageStoreFailures, failures + 1);
  EXPECT_TRUE(page.isEmpty);
  EXPECT_EQ(page.container(), nullptr);
  EXPECT_EQ(Inside(p).store.keptPages(), 1u);
  EXPECT_GT(Inside(p).store.keptBytes(), 0u);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "pagesKeptInMemory")));
  // Shown again, it is live from those bytes, every stroke there as pixels of the layer's
  // picture, and marked changed where it was not written.
  p.ShowPage();
  ed.driver->Frame(2);
  EXPECT_FALSE(page.isEmpty);
  EXPECT_TRUE(page.isUpdate && page.layers[0].is_update);
  EXPECT_EQ(Inside(p).store.keptPages(), 0u);
  EXPECT_EQ(ed.CountInked(0, 254), inked);
  // With the disk mended it stores, and the old files were never touched meanwhile.
  fs::remove(folder);
  fs::rename(folder.string() + ".aside", folder);
  EXPECT_EQ(ReadPicture(folder, page.layers[0].picName, Inside(p).ctx.pixsCnt).pixels,
            files.pixels);
  Inside(p).store.MovePageToHardware(0);
  Inside(p).store.FinishWrites();
  EXPECT_EQ(Inside(p).store.pageStoreFailures, failures + 1);
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  int opaque = 0;
  for (auto& c32 : page.layers[0].texture->pixels()) opaque += c32.a == 255;
  EXPECT_EQ(opaque, inked);
}

TEST(PageStorage, DamagedQuartersLoadWhatTheyCan) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool quarterAllClear;  // nothing of the damaged quarter can come back
  };
  const Case cases[] = {
      {"missing", [](const fs::path& f) { fs::remove(f); }, true},
      {"empty", [](const fs::path& f) { std::ofstream(f, std::ios::trunc); }, true},
      {"truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, false},
      {"garbage",
       [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "\xff\xfe not deflate"; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    PageObj& page = ed.page();
    // Content everywhere, so that every quarter is worth something.
    page.layers[0].texture->Fill({10, 200, 30, 255});
    page.layers[0].texture->Apply();
    Inside(p).store.MovePageToHardware(0);
    ASSERT_TRUE(page.isEmpty);
    const int damaged = 2;
    c.damage(Inside(p).store.ProjectFolder() / QuarterFileName(page.layers[0].picName, damaged));

    ed.scene.ui->Text_tip->gameObject().SetActive(false);
    EXPECT_FALSE(Inside(p).store.LoadPage(0));
    EXPECT_FALSE(page.isEmpty);
    EXPECT_TRUE(ed.scene.ui->Text_tip->gameObject().activeSelf()) << "the user is not told";
    const auto& px = page.layers[0].texture->pixels();
    const size_t q = px.size() / 4;
    for (size_t i = 0; i < px.size(); ++i) {
      const bool inDamaged = i / q == size_t(damaged);
      if (!inDamaged) {
        ASSERT_EQ(px[i], (Color32{10, 200, 30, 255})) << i;
      } else if (c.quarterAllClear) {
        ASSERT_EQ(px[i], Color32{}) << i;
      }
    }
    // The page can be shown and turned as usual.
    p.ShowPage();
    ed.driver->Frame(2);
    EXPECT_EQ(Inside(p).ctx.currentPage, &page);
  }
}

// The files of one stored page: each picture's pixels and the thumbnail's bytes.
struct StoredPage {
  std::vector<Color32> layer0, layer1, all;
  std::vector<uint8_t> thumbnail;
  bool damaged = false;
  bool operator==(const StoredPage& o) const {
    return layer0 == o.layer0 && layer1 == o.layer1 && all == o.all && thumbnail == o.thumbnail;
  }
};

StoredPage ReadStoredPage(Painter& p, const PageObj& page) {
  StoredPage out;
  const fs::path folder = Inside(p).store.ProjectFolder();
  auto read = [&](const std::string& name, std::vector<Color32>& px) {
    auto r = ReadPicture(folder, name, Inside(p).ctx.pixsCnt);
    out.damaged |= r.damaged;
    px = std::move(r.pixels);
  };
  read(page.layers[0].picName, out.layer0);
  read(page.layers[1].picName, out.layer1);
  read(page.picName, out.all);
  out.thumbnail = FileBytes(folder / (Inside(p).ctx.projectFileName + "_thumbnail.png"));
  return out;
}

// A project of one stored page with a table, as a save leaves it, and the page live again with
// new strokes on both layers: the next store of page 0 replaces every file of the page.
void StoredProjectWithChangedPage(Editor& ed) {
  Painter& p = ed.painter();
  AddStroke(ed, 0, {10, 120}, {110, 120}, kRed);
  AddStroke(ed, 1, {60, 40}, {60, 200}, kRed);
  Inside(p).store.MovePageToHardware(0);
  ASSERT_TRUE(ed.page().isEmpty);
  ProjectTable table;
  table.layerCount = 2;
  table.pages.push_back(
      {ed.page().picName, {ed.page().layers[0].picName, ed.page().layers[1].picName}});
  ASSERT_FALSE(engine::WriteFileAtomic(Inside(p).store.ProjectFolder() / kProjectTableFileName,
                                       WriteProjectTable(table)));
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  p.ShowPage();
  ed.driver->Frame();
  AddStroke(ed, 0, {10, 60}, {110, 60}, kBlue);
  AddStroke(ed, 1, {30, 40}, {30, 200}, kBlue);
  ed.driver->Frame();
}

// A page store killed after any step of replacing its files, then the project opened again:
// every picture of the page and its thumbnail are all as stored before or all as stored now.
TEST(PageStorage, AStoreStoppedAtAnyStepOpensWhole) {
  StoredPage before, after;
  {
    Editor ed;
    StoredProjectWithChangedPage(ed);
    before = ReadStoredPage(ed.painter(), ed.page());
    Inside(ed).store.MovePageToHardware(0);
    ASSERT_TRUE(ed.page().isEmpty);
    after = ReadStoredPage(ed.painter(), ed.page());
    ASSERT_FALSE(before.damaged || after.damaged);
    ASSERT_FALSE(before.layer0 == after.layer0 || before.layer1 == after.layer1 ||
                 before.all == after.all || before.thumbnail == after.thumbnail);
  }
  const int files = 3 * kQuarterCount + 1;  // two layers and the composite, the thumbnail
  for (int stop = 0; stop <= 2 + files; ++stop) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop));
    Editor ed;
    Painter& p = ed.painter();
    StoredProjectWithChangedPage(ed);
    const std::string name = Inside(p).ctx.projectFileName;
    engine::SetCommitStopForTesting(stop);
    Inside(p).store.MovePageToHardware(0);
    engine::SetCommitStopForTesting(-1);
    EXPECT_FALSE(ed.page().isEmpty) << "a store that did not finish counts as failed";

    ASSERT_TRUE(Inside(p).io.LoadSaveFile105(name));
    ed.driver->Frame();
    const StoredPage now = ReadStoredPage(p, ed.page());
    EXPECT_FALSE(now.damaged);
    EXPECT_TRUE(now == (stop >= 2 ? after : before)) << "a page of files from two stores";
    std::set<std::string> files;
    for (auto& [file, id] : Snapshot(Inside(p).store.ProjectFolder())) files.insert(file);
    std::set<std::string> expected = {".nomedia", kProjectTableFileName, name + "_thumbnail.png"};
    for (const std::string* n :
         {&ed.page().layers[0].picName, &ed.page().layers[1].picName, &ed.page().picName})
      for (auto& q : QuarterNames(*n)) expected.insert(q);
    EXPECT_EQ(files, expected) << "leftovers of the stopped store";
  }
}

// A store that runs out of space part way (here: two quarters too large for what is left)
// changes no file: the last stored page stays as it was, and nothing is left beside it.
TEST(PageStorage, AStoreThatRunsOutOfSpaceChangesNoFile) {
  Editor ed;
  Painter& p = ed.painter();
  PageObj& page = ed.page();
  page.layers[0].texture->Fill({10, 200, 30, 255});
  page.layers[0].texture->Apply();
  Inside(p).store.MovePageToHardware(0);
  ASSERT_TRUE(page.isEmpty);
  const auto filesBefore = Snapshot(Inside(p).store.ProjectFolder());
  const StoredPage before = ReadStoredPage(p, page);
  ASSERT_TRUE(Inside(p).store.LoadPage(0));
  p.ShowPage();
  ed.driver->Frame();

  // Noise in the third quarter only: its quarter files are large, the others a few bytes.
  std::vector<Color32> px(size_t(Inside(p).ctx.pixsCnt), Color32{});
  uint32_t x = 12345;
  for (size_t i = px.size() / 2; i < px.size() * 3 / 4; ++i) {
    x = x * 1103515245u + 12345u;
    px[i] = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), 255};
  }
  page.layers[0].texture->SetPixels(px);
  page.layers[0].texture->Apply();
  page.SetUpdate(true, 0);
  ed.driver->Frame();

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  Inside(p).store.MovePageToHardware(0);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(page.isEmpty);
  EXPECT_EQ(Inside(p).store.pageStoreFailures, 1);
  EXPECT_EQ(Inside(p).store.lastPageStoreError, std::errc::file_too_large);
  EXPECT_TRUE(ReadStoredPage(p, page) == before) << "a failed store changed the last one";
  EXPECT_EQ(Snapshot(Inside(p).store.ProjectFolder()), filesBefore) << "a file was touched or left";
}

// Oversized quarter files (sparse, so they cost no disk) are refused by their size: loading the
// page reads none of them, on none of its eight threads, and shows those quarters transparent.
TEST(PageStorage, OversizedQuarterFilesAreRefusedUnread) {
  Editor ed;
  Painter& p = ed.painter();
  PageObj& page = ed.page();
  page.layers[0].texture->Fill({10, 200, 30, 255});
  page.layers[0].texture->Apply();
  Inside(p).store.MovePageToHardware(0);
  ASSERT_TRUE(page.isEmpty);
  for (auto& layer : page.layers)
    for (auto& q : QuarterNames(layer.picName))
      fs::resize_file(Inside(p).store.ProjectFolder() / q, 40u << 20);

  const bool peakReset = engine::ResetPeakResident();
  const auto before = engine::ReadProcessMemory();
  EXPECT_FALSE(Inside(p).store.LoadPage(0));
  const auto after = engine::ReadProcessMemory();
  for (auto& layer : page.layers)
    for (const Color32& c : layer.texture->pixels()) ASSERT_EQ(c, Color32{});
  if (peakReset) {
    EXPECT_LT(after.peakResidentBytes, before.residentBytes + (64u << 20))
        << "the oversized files were read";
  }
}

// A real kill -9 of an editor that stores its page over and over (both layers filled with the
// colour of the store, so that a page of files from two stores shows): whenever it dies, opening
// the project again finds every picture of the page whole and of one store, a readable table,
// and nothing left beside the files.
TEST(PageStorage, AnEditorKilledWhileStoringOpensWhole) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "fork under ThreadSanitizer";
#endif
  engine::testing::TempDir shared;
  const std::string root = shared.path().string(), name = "Killed";
  auto colour = [](int i) { return Color32{uint8_t(40 + i % 200), uint8_t(i / 200), 90, 255}; };
  // Points an editor at the shared project, whose page 0 becomes current and live.
  auto useShared = [&](Editor& ed) {
    Inside(ed).ctx.gameInfo->storeRootFile = root;
    return Inside(ed).io.LoadSaveFile105(name);
  };
  {
    Editor ed;
    Painter& p = ed.painter();
    Inside(p).ctx.gameInfo->storeRootFile = root;
    Inside(p).ctx.projectFileName = name;
    for (auto& l : ed.page().layers) l.texture->Fill(colour(0));
    Inside(p).store.MovePageToHardware(0);
    ASSERT_TRUE(ed.page().isEmpty);
    ProjectTable table;
    table.layerCount = 2;
    table.pages.push_back(
        {ed.page().picName, {ed.page().layers[0].picName, ed.page().layers[1].picName}});
    ASSERT_FALSE(engine::WriteFileAtomic(shared.path() / name / kProjectTableFileName,
                                         WriteProjectTable(table)));
  }
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Editor ed;
      fs::remove_all(ed.root.path());  // a killed process removes nothing: use the shared root
      if (!useShared(ed)) ::_exit(3);
      ed.driver->Frame();
      (void)!::write(ready[1], "r", 1);
      for (int i = 1000 * (round + 1);; ++i) {
        PageObj& page = ed.page();
        for (auto& l : page.layers) l.texture->Fill(colour(i));
        page.SetUpdate(true, -1);
        Inside(ed).store.MovePageToHardware(0);
        Inside(ed).store.LoadPage(0);
      }
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child could not open the project";
    ::close(ready[0]);
    ::close(ready[1]);
    // Spread over the first few stores, which take some milliseconds each (their files are
    // flushed).
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 2500 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    Editor ed;
    ASSERT_TRUE(useShared(ed));
    Painter& p = ed.painter();
    PageObj& page = ed.page();
    const StoredPage now = ReadStoredPage(p, page);
    ASSERT_FALSE(now.damaged);
    const Color32 c0 = now.layer0.front();
    auto all = [](const std::vector<Color32>& px, Color32 c) {
      return std::all_of(px.begin(), px.end(), [c](Color32 x) { return x == c; });
    };
    EXPECT_TRUE(all(now.layer0, c0) && all(now.layer1, c0) && all(now.all, c0))
        << "a page of files from two stores";
    auto thumb = DecodePng(now.thumbnail);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixels.front(), c0);
    std::set<std::string> files;
    for (auto& [file, id] : Snapshot(shared.path() / name)) files.insert(file);
    // The folder's marker is made with its first file.
    std::set<std::string> expected = {kProjectTableFileName, name + "_thumbnail.png",
                                      kNoMediaFileName};
    for (const std::string* n : {&page.layers[0].picName, &page.layers[1].picName, &page.picName})
      for (auto& q : QuarterNames(*n)) expected.insert(q);
    EXPECT_EQ(files, expected) << "leftovers of the killed store";
  }
}

}  // namespace
}  // namespace pomelu
