// Opening projects of earlier releases through the real frame loop: releases 3 and 4 convert into
// a new project of the current release, releases 0 to 2 are refused, and a conversion that is
// cancelled or cannot run leaves the open project as it was.
#include "projects/old_projects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/png.h"
#include "format/picture_bytes.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using engine::Color32;
using testing::Editor;

constexpr int kW = 120, kH = 240;
constexpr const char* kOld = "File2019";

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] =
        e.is_regular_file() ? ReadBytes(e.path()) : std::string("<dir>");
  return out;
}

// The colour of layer j of page i in the old project: a band of rows of its own.
Color32 Ink(int i, int j) {
  return {uint8_t(40 + 60 * i), uint8_t(200 - 80 * j), 90, 255};
}
int BandRow(int i, int j) {
  return 20 + 60 * i + 25 * j;
}
std::vector<uint8_t> LayerPng(int i, int j) {
  std::vector<Color32> px(size_t(kW) * kH, Color32{0, 0, 0, 0});
  for (int y = BandRow(i, j); y < BandRow(i, j) + 10; ++y)
    for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = Ink(i, j);
  return engine::EncodePng(px, kW, kH);
}
std::string LayerName(int i, int j) {
  std::string name = "l";
  name += std::to_string(100 + 10 * i + j);
  name += ".png";
  return name;
}
std::string PageName(int i) {
  std::string name = "p";
  name += std::to_string(100 + i);
  name += ".png";
  return name;
}

// A picture of the new project, read back from its quarter files.
std::vector<Color32> Stored(const fs::path& folder, const std::string& name) {
  std::vector<Color32> px(size_t(kW) * kH);
  auto bytes = RawBytesOf(std::span(px));
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(ReadQuarterFile(folder, name, bytes, k)) << name;
  return px;
}

class OldProjectsTest : public ::testing::Test {
 protected:
  Editor ed{kW, kH};
  Painter& p = ed.painter();
  fs::path root = ed.root.path();

  // A release-3/4 project of three pages: the table and one PNG per layer picture, listed.
  void WriteOldProject(int release) {
    ProjectTable t;
    t.layerCount = 2;
    for (int i = 0; i < 3; ++i) {
      PageRecord rec{PageName(i), {LayerName(i, 0), LayerName(i, 1)}};
      t.pages.push_back(rec);
      for (int j = 0; j < 2; ++j) WriteBytes(root / kOld / LayerName(i, j), LayerPng(i, j));
    }
    WriteBytes(root / kOld / "projectInfo.data", WriteProjectTable(t));
    FileInfo e = MakeCurrentFileInfo(kOld);
    e.releaseNum = release;
    ASSERT_FALSE(WriteSaveFileList(root / kSaveFileListFileName, SaveFile{{e}}));
  }
  std::vector<FileInfo> List() {
    return ReadSaveFileList(root / kSaveFileListFileName).list.fileList;
  }
  bool Answer(const char* button) {
    std::string why;
    bool ok = ed.driver->Tap(std::string("msg_box_ex(Clone)/") + button, &why);
    EXPECT_TRUE(ok) << why;
    ed.driver->Frame(3);
    return ok;
  }
  // Steps frames until the conversion under way has ended.
  void FinishConversion() {
    for (int k = 0; k < 20000 && Inside(p).io.old.converting(); ++k) ed.driver->Frame();
    ASSERT_FALSE(Inside(p).io.old.converting());
    ed.driver->Frame(3);
  }
};

TEST_F(OldProjectsTest, ReleasesThreeAndFourConvertIntoANewProjectThatOpens) {
  for (int release : {4, 3}) {
    SCOPED_TRACE(release);
    fs::remove_all(root / kOld);
    WriteOldProject(release);
    const auto oldFiles = Snapshot(root / kOld);
    const std::string before = Inside(p).ctx.projectFileName;
    p.LoadSaveFile(kOld, 1, 0, release);
    ed.driver->Frame();
    EXPECT_EQ(Inside(p).ctx.projectFileName, before) << "nothing happens before the answer";
    ASSERT_TRUE(Answer("Btn_Ok"));
    FinishConversion();

    const std::string name = Inside(p).ctx.projectFileName;
    ASSERT_NE(name, before);
    ASSERT_NE(name, kOld);
    const fs::path dir = root / name;
    EXPECT_EQ(ReadBytes(dir / "projectInfo.data"), ReadBytes(root / kOld / "projectInfo.data"));
    EXPECT_TRUE(fs::exists(dir / (name + kThumbnailSuffix)));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 2; ++j) {
        auto px = Stored(dir, LayerName(i, j));
        EXPECT_EQ(px[size_t(BandRow(i, j) + 5) * kW + 60], Ink(i, j)) << i << "," << j;
        EXPECT_EQ(px[size_t(BandRow(i, 1 - j) + 5) * kW + 60].a, 0) << i << "," << j;
      }
      // The composite holds both layers, layer 1 over layer 0.
      auto all = Stored(dir, PageName(i));
      EXPECT_EQ(all[size_t(BandRow(i, 0) + 5) * kW + 60], Ink(i, 0));
      EXPECT_EQ(all[size_t(BandRow(i, 1) + 5) * kW + 60], Ink(i, 1));
    }
    // The old project stays; the list holds both entries.
    EXPECT_EQ(Snapshot(root / kOld), oldFiles);
    auto list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fileName, kOld);
    EXPECT_EQ(list[0].releaseNum, release);
    EXPECT_EQ(list[1].fileName, name);
    EXPECT_EQ(list[1].releaseNum, kSaveFileReleaseNum);
    // Opened: page 3 is current, pages 3 and 2 are loaded.
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 3u);
    EXPECT_EQ(Inside(p).ctx.cur_p, 2);
    EXPECT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList[2].get());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Inside(p).ctx.PageList[i]->isEmpty, i == 0) << i;
    EXPECT_EQ(ed.LayerPixel(1, 60, BandRow(2, 1) + 5), Ink(2, 1));

    // The second time it opens directly, as a project of this release, once the page inserted
    // meanwhile is given up.
    p.OnBtnInsertClick();
    ed.driver->Frame(3);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 4u);
    p.LoadSaveFile(list[1].fileName, list[1].mainVersion, list[1].subVersion, list[1].releaseNum);
    ed.driver->Frame(3);
    ASSERT_TRUE(Answer("Btn_Discard"));
    EXPECT_FALSE(ed.engine->scene().Find("msg_box_ex(Clone)")) << "no conversion question";
    EXPECT_EQ(Inside(p).ctx.projectFileName, name);
    EXPECT_EQ(Inside(p).ctx.PageList.size(), 3u);
    EXPECT_EQ(Inside(p).ctx.cur_p, 2);
    fs::remove(root / kSaveFileListFileName);
  }
}

TEST_F(OldProjectsTest, EarlyReleasesAreRefusedAndNothingChanges) {
  WriteOldProject(1);
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  const auto files = Snapshot(root);
  const std::string before = Inside(p).ctx.projectFileName;
  p.LoadSaveFile(kOld, 1, 0, 1);
  ed.driver->Frame();
  ASSERT_TRUE(Answer("Btn_Ok"));
  EXPECT_TRUE(
      testing::TipReads(ed, testing::TableText(ed, projects::OldProjects::kIncompatibleTip)));
  EXPECT_EQ(Inside(p).ctx.projectFileName, before);
  EXPECT_EQ(Snapshot(root), files);
  EXPECT_EQ(Inside(p).ctx.PageList.size(), 1u);
  EXPECT_EQ(ed.page().elements.size(), 1u) << "the open project is untouched";
  // Any other number does nothing at all.
  for (int release : {-1, 6, 42}) {
    p.LoadOldFile(kOld, release);
    EXPECT_EQ(Snapshot(root), files) << release;
  }
}

// Cancelling the question, or a conversion that cannot run, leaves the open project under its
// own name: the pages stored afterwards go into its own folder, and read back as they were drawn.
class ConversionNotRun : public OldProjectsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConversionNotRun, KeepsTheOpenProjectUnderItsOwnName) {
  enum Way { kCancel, kNoTable, kBadTable };
  const int way = GetParam();
  WriteOldProject(4);
  if (way == kNoTable) fs::remove(root / kOld / "projectInfo.data");
  if (way == kBadTable) WriteBytes(root / kOld / "projectInfo.data", {1, 2, 3});
  const std::string own = Inside(p).ctx.projectFileName;
  ed.driver->Drag(0, {20, 150}, {100, 150}, 8);
  const auto files = Snapshot(root);
  PageObj* drawn = Inside(p).ctx.currentPage;
  p.LoadSaveFile(kOld, 1, 0, 4);
  ed.driver->Frame();
  ASSERT_TRUE(Answer(way == kCancel ? "Btn_Cancel" : "Btn_Ok"));
  if (way != kCancel) {
    EXPECT_TRUE(
        testing::TipReads(ed, testing::TableText(ed, projects::OldProjects::kCannotConvertTip)));
  }
  EXPECT_EQ(Inside(p).ctx.projectFileName, own);
  EXPECT_EQ(Snapshot(root), files) << "no folder taken, nothing registered";
  // Page turns store the drawn page into the project's own folder, and it reads back.
  p.OnBtnInsertClick();
  ed.driver->Frame(3);
  p.OnBtnInsertClick();
  ed.driver->Frame(3);
  ASSERT_EQ(Inside(p).ctx.PageList[0].get(), drawn);
  ASSERT_TRUE(drawn->isEmpty);
  auto px = Stored(root / own, drawn->layers[0].picName);
  EXPECT_EQ(px[size_t(150) * kW + 60].a, 255);
  Inside(p).ctx.cur_p = 0;
  p.ShowPage();
  ed.driver->Frame(3);
  EXPECT_EQ(ed.LayerPixel(0, 60, 150).a, 255) << "the page read back from its own folder";
}

INSTANTIATE_TEST_SUITE_P(OldProjects, ConversionNotRun, ::testing::Values(0, 1, 2));

TEST_F(OldProjectsTest, LayersThatAreMissingUnreadableOrNotPlainConvertEmpty) {
  WriteOldProject(4);
  // Page 0: layer 1 is no PNG. Page 1: layer 0 is missing. Page 2: layer 0's name would leave
  // the folder, where a picture lies: its record counts as damaged, like a table written today.
  WriteBytes(root / kOld / LayerName(0, 1), {'n', 'o', 't', 'p', 'n', 'g'});
  fs::remove(root / kOld / LayerName(1, 0));
  ProjectTable t;
  t.layerCount = 2;
  for (int i = 0; i < 3; ++i)
    t.pages.push_back({PageName(i), {i == 2 ? "../evil.png" : LayerName(i, 0), LayerName(i, 1)}});
  WriteBytes(root / kOld / "projectInfo.data", WriteProjectTable(t));
  WriteBytes(root / "evil.png", LayerPng(2, 0));
  p.LoadOldFile(kOld, 4);
  FinishConversion();
  const fs::path dir = root / Inside(p).ctx.projectFileName;
  ASSERT_NE(Inside(p).ctx.projectFileName, kOld);
  auto empty = [&](const std::string& n) {
    for (auto& c : Stored(dir, n))
      if (c.a) return false;
    return true;
  };
  EXPECT_TRUE(empty(LayerName(0, 1)));
  EXPECT_TRUE(empty(LayerName(1, 0)));
  EXPECT_FALSE(empty(LayerName(0, 0)));
  EXPECT_FALSE(empty(LayerName(1, 1)));
  // The conversion went on past the bad pictures and opened what it converted.
  EXPECT_EQ(Inside(p).ctx.PageList.size(), 2u);
  EXPECT_EQ(Inside(p).ctx.cur_p, 1);
  for (auto& e : fs::directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find("evil.png_"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / LayerName(2, 1)));
}

}  // namespace
}  // namespace pomelu

namespace pomelu {
namespace {

// A conversion of 200 pages is a routine over frames: no frame writes more than one picture,
// the loading indicator shows the count of pages meanwhile, and the new project is listed only
// once every picture is written (a kill midway leaves no listed project of blank pages).
TEST_F(OldProjectsTest, AConversionOf200PagesTakesAPictureAFrameAndListsTheProjectAtTheEnd) {
  constexpr int kPages = 200;
  ProjectTable t;
  t.layerCount = 2;
  const auto png = LayerPng(0, 0);
  for (int i = 0; i < kPages; ++i) {
    // Names as LayerName and PageName make them, past the ones the other tests use.
    t.pages.push_back({PageName(1000 + i), {LayerName(100 + i, 0), LayerName(100 + i, 1)}});
    WriteBytes(root / kOld / t.pages.back().layerPicNames[0], png);
  }
  WriteBytes(root / kOld / "projectInfo.data", WriteProjectTable(t));
  FileInfo e = MakeCurrentFileInfo(kOld);
  e.releaseNum = 4;
  ASSERT_FALSE(WriteSaveFileList(root / kSaveFileListFileName, SaveFile{{e}}));

  p.LoadOldFile(kOld, 4);
  auto* loading = ed.engine->scene().FindAny("ImageLoading");
  auto* count = ed.engine->scene().FindAny("Text_LoadingProgress");
  ASSERT_NE(count, nullptr);
  int frames = 0, before = Inside(p).io.old.picturesWritten;
  std::string lastCount;
  for (; frames < 20000 && Inside(p).io.old.converting(); ++frames) {
    ed.driver->Frame();
    const int now = Inside(p).io.old.picturesWritten;
    ASSERT_LE(now - before, 1) << "frame " << frames << " wrote " << now - before << " pictures";
    before = now;
    if (!Inside(p).io.old.converting()) break;
    EXPECT_TRUE(loading->activeSelf()) << "frame " << frames;
    const std::string shown = count->GetComponent<engine::Text>()->text();
    EXPECT_EQ(shown, p.conversionProgress()) << "frame " << frames;
    if (shown != lastCount) lastCount = shown;
    if (frames % 50 == 0) {
      EXPECT_EQ(List().size(), 1u) << "listed before it is converted";
    }
  }
  EXPECT_FALSE(Inside(p).io.old.converting());
  EXPECT_GE(frames, 3 * kPages);
  EXPECT_EQ(lastCount, "200 / 200");
  ed.driver->Frame(3);
  const std::string name = Inside(p).ctx.projectFileName;
  EXPECT_FALSE(loading->activeSelf());
  ASSERT_EQ(List().size(), 2u);
  EXPECT_EQ(List()[1].fileName, name);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), size_t(kPages));
  auto px = Stored(root / name, t.pages[150].layerPicNames[0]);
  EXPECT_EQ(px[size_t(BandRow(0, 0) + 5) * kW + 60], Ink(0, 0));
}

// An old picture of another size than the screen keeps its own size, at the top left of the
// page: a smaller one is not stretched, a larger one is cut to the screen.
TEST_F(OldProjectsTest, PicturesOfAnotherSizeKeepTheirOwnSizeAtTheTopLeft) {
  const Color32 ink{200, 30, 60, 255};
  struct Case {
    int w, h;
  } cases[] = {{kW / 2, kH / 2}, {kW * 2, kH * 2}, {kW, kH / 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    fs::remove_all(root / kOld);
    ProjectTable t;
    t.layerCount = 2;
    t.pages.push_back({PageName(0), {LayerName(0, 0), LayerName(0, 1)}});
    WriteBytes(root / kOld / "projectInfo.data", WriteProjectTable(t));
    WriteBytes(root / kOld / LayerName(0, 0),
               engine::EncodePng(std::vector<Color32>(size_t(c.w) * c.h, ink), c.w, c.h));
    p.LoadOldFile(kOld, 4);
    FinishConversion();
    const auto px = Stored(root / Inside(p).ctx.projectFileName, LayerName(0, 0));
    // Rows are bottom first: the picture covers the top min(h, kH) rows, the left min(w, kW).
    const int rows = std::min(c.h, kH), cols = std::min(c.w, kW);
    for (int y : {0, kH - rows - 1, kH - rows, kH - 1})
      for (int x : {0, cols - 1, cols, kW - 1}) {
        if (y < 0 || x >= kW) continue;
        const bool inside = y >= kH - rows && x < cols;
        EXPECT_EQ(px[size_t(y) * kW + x].a, inside ? 255 : 0) << x << ", " << y;
      }
  }
}

TEST(VersionLabel, TheMenuWindowShowsTheVersionInTheLanguageOfTheInterface) {
  const struct {
    const char* language;
    const char* text;
  } cases[] = {{"English", "Version 1.0.5"}, {"Chinese", "当前版本：1.0.5"}};
  for (const auto& c : cases) {
    Editor ed(120, 240, "desktop", c.language);
    ASSERT_TRUE(ed.driver->Tap("Btn_Menu"));
    engine::SceneObject* label = ed.engine->scene().Find("Text_Version");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetComponent<engine::Text>()->text(), c.text);
  }
}

}  // namespace
}  // namespace pomelu
