// Saving a whole project and opening it again, through the real frame loop.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_set.h"
#include "engine/platform/process_memory.h"
#include "engine/testing/pipe_watchdog.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

// Runs a save to its end (the start tip hides itself after 500 frames).
void Save(Editor& ed) {
  ed.painter().OnBtnSaveClick();
  for (int i = 0; i < 2000 && (ed.state() == State::save || !Inside(ed).io.save_firstIn); ++i)
    ed.driver->Frame();
  ASSERT_EQ(ed.state(), State::stop);
  // The save's end removes the journal on the journal's own thread: the root is quiet after.
  ed.driver->WaitForBackgroundWork();
}

fs::path Folder(Editor& ed) {
  return ed.root.path() / Inside(ed).ctx.projectFileName;
}

std::vector<FileInfo> ListEntries(Editor& ed) {
  auto r = ReadSaveFileList(ed.root.path() / "saveFileList.save");
  return r.list.fileList;
}

TEST(Project, SavingWritesTheProjectAndTwiceKeepsOneListEntry) {
  Editor ed;
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  fs::path dir = Folder(ed);
  EXPECT_TRUE(fs::exists(dir / "projectInfo.data"));
  EXPECT_TRUE(fs::exists(dir / (Inside(ed).ctx.projectFileName + "_thumbnail.png")));
  PageObj& page = ed.page();
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(fs::exists(dir / (page.picName + "_" + std::to_string(k))));
    for (auto& l : page.layers)
      EXPECT_TRUE(fs::exists(dir / (l.picName + "_" + std::to_string(k))));
  }
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(dir / "projectInfo.data", bytes, 1 << 20));
  auto table = ReadProjectTable(bytes);
  ASSERT_TRUE(table.ok());
  ASSERT_EQ(table.table.pages.size(), 1u);
  EXPECT_EQ(table.table.layerCount, 2);
  EXPECT_EQ(table.table.pages[0].picName, page.picName);
  EXPECT_EQ(table.table.pages[0].layerPicNames[1], page.layers[1].picName);
  // After the save the page is live again, its stroke now pixels of the layer picture.
  EXPECT_FALSE(ed.page().isEmpty);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(ed.LayerPixel(0, 60, 120).a, 255);

  auto quarter = dir / (page.layers[0].picName + "_0");
  auto before = fs::last_write_time(quarter);
  Save(ed);  // nothing changed: only the table and the list are written
  EXPECT_EQ(fs::last_write_time(quarter), before);
  auto entries = ListEntries(ed);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fileName, Inside(ed).ctx.projectFileName);
  EXPECT_EQ(entries[0].releaseNum, 5);
}

TEST(Project, SaveIsRefusedDuringPlay) {
  Editor ed;
  Inside(ed).ctx.play_flag = true;
  ed.painter().OnBtnSaveClick();
  EXPECT_NE(ed.state(), State::save);
}

TEST(Project, OpeningAFivePageProjectMakesTheLastPageCurrent) {
  std::string name;
  fs::path root;
  {
    Editor ed;
    for (int i = 0; i < 4; ++i) ed.painter().OnBtnInsertClick(), ed.driver->Frame(3);
    ASSERT_EQ(Inside(ed).ctx.PageList.size(), 5u);
    ed.driver->Drag(0, {20, 120}, {100, 120}, 8);  // on the current page
    Save(ed);
    name = Inside(ed).ctx.projectFileName;
    root = ed.root.path();
    fs::copy(root, root.string() + "-copy", fs::copy_options::recursive);
  }
  Editor ed;
  fs::copy(root.string() + "-copy", ed.root.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(root.string() + "-copy");
  Painter& p = ed.painter();
  p.LoadSaveFile(name, 1, 0, 5);
  ed.driver->Frame(3);
  ASSERT_EQ(Inside(p).ctx.PageList.size(), 5u);
  EXPECT_EQ(Inside(p).ctx.cur_p, 4);
  EXPECT_EQ(Inside(p).ctx.projectFileName, name);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Inside(p).ctx.PageList[i]->isEmpty, i < 3) << "page " << i;
  EXPECT_EQ(Inside(p).ctx.currentPage, Inside(p).ctx.PageList[4].get());
  EXPECT_EQ(ed.scene.pageLabel->text(), "5");
}

// Opening is spread over frames: the folder work and the table on a thread, the pages a share a
// frame. Meanwhile the loading indicator shows and the open project stays as it was, untouched
// (its pages are the same objects); the last frame puts the opened pages in place. An editor
// that goes away in the middle of an opening leaves nothing running.
TEST(ProjectIo, OpeningSpreadsOverFramesBehindTheLoadingIndicator) {
  std::string name;
  {
    Editor ed;
    Painter& p = ed.painter();
    for (int i = 0; i < 4; ++i) p.OnBtnInsertClick(), ed.driver->Frame(3);
    Save(ed);
    name = Inside(ed).ctx.projectFileName;
    UIManager* ui = ed.engine->scene().FindAny("UIManager")->GetComponent<UIManager>();
    const PageObj* before = Inside(p).ctx.PageList[0].get();
    Inside(p).io.pagesPerFrame = 2;
    p.LoadSaveFile(name, 1, 0, 5);
    int frames = 0;
    for (; Inside(p).io.opening() && frames < 50; ++frames) {
      EXPECT_TRUE(ui->ImageLoading->activeSelf()) << "frame " << frames;
      EXPECT_EQ(Inside(p).ctx.PageList[0].get(), before) << "frame " << frames;
      ed.driver->Frame();
    }
    EXPECT_GE(frames, 4) << "five pages at two a frame, names first";
    // The project opened in place of is let go of over the frames after, two pages a frame,
    // while the opened one shows and can be opened again.
    EXPECT_TRUE(Inside(p).io.lettingGo());
    for (int i = 0; i < 10 && Inside(p).io.lettingGo(); ++i) {
      ed.driver->Frame();
      EXPECT_EQ(Inside(p).ctx.PageList.size(), 5u);
    }
    EXPECT_FALSE(Inside(p).io.lettingGo());
    ed.driver->Frame(3);
    EXPECT_FALSE(ui->ImageLoading->activeSelf());
    ASSERT_EQ(Inside(p).ctx.PageList.size(), 5u);
    EXPECT_NE(Inside(p).ctx.PageList[0].get(), before);
    EXPECT_EQ(Inside(p).ctx.cur_p, 4);
    EXPECT_EQ(Inside(p).ctx.projectFileName, name);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Inside(p).ctx.PageList[i]->isEmpty, i < 3) << i;

    // Gone half way: before the folder was read, and while the pages are made.
    for (int after : {0, 2}) {
      Editor other;
      fs::copy(ed.root.path(), other.root.path(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      Inside(other).io.pagesPerFrame = 1;
      other.painter().LoadSaveFile(name, 1, 0, 5);
      other.driver->Frame(after);
      EXPECT_TRUE(Inside(other).io.opening());
    }
  }
}

TEST(Project, DamagedTablesOpenWhatTheyCanOrAreRefused) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  std::string name = Inside(p).ctx.projectFileName;
  fs::path table = Folder(ed) / "projectInfo.data";
  std::vector<uint8_t> good;
  ASSERT_FALSE(engine::ReadWholeFile(table, good, 1 << 20));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t pages;  // 0: refused, the open project stays
  } cases[] = {
      {"empty file", {}, 0},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), 0},
      {"cut in the last name", std::vector<uint8_t>(good.begin(), good.end() - 3), 0},
      {"page count larger than the file",
       [&] {
         auto b = good;
         b[0] = 200;
         return b;
       }(),
       1},
  };
  for (auto& c : cases) {
    Editor other;
    fs::create_directories(other.root.path() / name);
    ASSERT_FALSE(engine::WriteFileAtomic(other.root.path() / name / "projectInfo.data", c.bytes));
    std::string before = Inside(other).ctx.projectFileName;
    other.painter().LoadSaveFile(name, 1, 0, 5);
    other.driver->Frame(3);
    if (c.pages == 0) {
      EXPECT_EQ(Inside(other).ctx.projectFileName, before) << c.what;
      EXPECT_EQ(Inside(other).ctx.PageList.size(), 1u) << c.what;
      EXPECT_FALSE(Inside(other).ctx.currentPage->isEmpty) << c.what;
    } else {
      EXPECT_EQ(Inside(other).ctx.PageList.size(), c.pages) << c.what;
      EXPECT_EQ(Inside(other).ctx.projectFileName, name) << c.what;
    }
    ASSERT_NE(other.scene.ui, nullptr);
    EXPECT_FALSE(other.scene.ui->MsgIsClosed()) << c.what;  // the user is told
  }
}

TEST(Project, NamesThatAreNotPlainAreRefusedAndOldReleasesAreAsked) {
  Editor ed;
  Painter& p = ed.painter();
  std::string before = Inside(p).ctx.projectFileName;
  for (const char* bad : {"../x", "a/b", "", ".."}) {
    p.LoadSaveFile(bad, 1, 0, 5);
    EXPECT_EQ(Inside(p).ctx.projectFileName, before) << bad;
  }
  // An older release asks before converting.
  p.LoadSaveFile("File2019", 1, 0, 3);
  ed.driver->Frame();
  EXPECT_TRUE(ed.engine->scene().Find("msg_box_ex(Clone)") != nullptr ||
              ed.engine->scene().FindAny("msg_box_ex") != nullptr);
}

TEST(Project, ASaveThatCannotWriteEndsCleanlyAndKeepsTheLastSave) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  fs::path table = Folder(ed) / "projectInfo.data";
  fs::path list = ed.root.path() / "saveFileList.save";
  std::vector<uint8_t> tableBefore, listBefore;
  ASSERT_FALSE(engine::ReadWholeFile(table, tableBefore, 1 << 20));
  ASSERT_FALSE(engine::ReadWholeFile(list, listBefore, 1 << 20));
  ed.driver->Drag(0, {20, 160}, {100, 160}, 8);

  // The disk is full: no file can grow past a few bytes.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  Save(ed);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_TRUE(Inside(p).io.save_firstIn);
  EXPECT_FALSE(Inside(p).ctx.isSaveingPage);
  EXPECT_FALSE(ed.engine->scene().FindAny("ImageLoading")->activeSelf());
  EXPECT_FALSE(ed.scene.ui->MsgIsClosed());  // the user is told
  std::vector<uint8_t> tableAfter, listAfter;
  ASSERT_FALSE(engine::ReadWholeFile(table, tableAfter, 1 << 20));
  ASSERT_FALSE(engine::ReadWholeFile(list, listAfter, 1 << 20));
  EXPECT_EQ(tableAfter, tableBefore);
  EXPECT_EQ(listAfter, listBefore);
  // Nothing drawn is lost: the page is live with its new stroke.
  EXPECT_FALSE(ed.page().isEmpty);
  EXPECT_EQ(ed.LayerPixel(0, 60, 160).a, 255);
  Save(ed);  // with room again the save goes through
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(ed.LayerPixel(0, 60, 160).a, 255);
}

// Pages written in the background as the editor does: a write that fails on the third of five
// pages fails the whole save, leaves the earlier table and list as they were and keeps the page
// in memory; once the disk has room again the save stores all five and they open again.
TEST(Project, AWriteThatFailsOnAnyPageFailsTheSaveAndLosesNothing) {
  Editor ed;
  Painter& p = ed.painter();
  Inside(p).store.writeInBackground = true;
  Save(ed);  // an earlier save, one empty page
  std::vector<uint8_t> tableBefore, listBefore;
  ASSERT_FALSE(engine::ReadWholeFile(Folder(ed) / "projectInfo.data", tableBefore, 1 << 20));
  ASSERT_FALSE(engine::ReadWholeFile(ed.root.path() / "saveFileList.save", listBefore, 1 << 20));
  for (int i = 0; i < 5; ++i) {
    if (i > 0) p.OnBtnInsertClick(), ed.driver->Frame(3);
    ed.driver->Drag(0, {20, 100.f + 10 * i}, {100, 100.f + 10 * i}, 8);
  }
  auto& pages = Inside(p).ctx.PageList;
  ASSERT_EQ(pages.size(), 5u);
  // Every page live and changed, so that the save writes all five.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Inside(p).store.LoadPage(i));
    pages[i]->SetUpdate(true, -1);
  }
  std::set<std::string> third{pages[2]->picName};
  for (auto& l : pages[2]->layers) third.insert(l.picName);
  engine::SetStageFailureForTesting([third](const std::string& target) {
    return third.count(target.substr(0, target.rfind('_'))) != 0;
  });
  Save(ed);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "saveFailed")));
  ed.driver->Frame(2);  // the page window after the save tries the page again, and fails again
  engine::SetStageFailureForTesting(nullptr);

  std::vector<uint8_t> tableAfter, listAfter;
  ASSERT_FALSE(engine::ReadWholeFile(Folder(ed) / "projectInfo.data", tableAfter, 1 << 20));
  ASSERT_FALSE(engine::ReadWholeFile(ed.root.path() / "saveFileList.save", listAfter, 1 << 20));
  EXPECT_EQ(tableAfter, tableBefore) << "a table naming a page that was not stored";
  EXPECT_EQ(listAfter, listBefore);
  EXPECT_EQ(Inside(p).store.keptPages(), 1u) << "the page that failed is kept in memory";

  Save(ed);
  const std::string name = Inside(p).ctx.projectFileName;
  Editor again;
  fs::copy(ed.root.path(), again.root.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  again.painter().LoadSaveFile(name, 1, 0, 5);
  again.driver->Frame(3);
  auto& opened = Inside(again).ctx.PageList;
  ASSERT_EQ(opened.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Inside(again).store.LoadPage(i)) << "page " << i;
    const auto& px = opened[i]->layers[0].texture->pixels();
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](auto c) { return c.a == 255; }))
        << "page " << i << " is blank";
  }
}

// 150 drawn pages at the phone's screen size on a storage that takes no file (every write fails,
// as on a full disk or an unwritable root): each page that cannot be written is kept as the bytes
// of its files, so the process's memory stays bounded instead of growing by the pictures of
// every page; the user is told once; and once the storage works again a save writes every page,
// and the project opens with all of them drawn.
TEST(Project, PagesThatCannotBeStoredStayInMemorySmallAndAreWrittenLater) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory says nothing of the editor's own peak";
#endif
  constexpr int kPages = 150;
  Editor ed(1080, 2160);
  Painter& p = ed.painter();
  Inside(p).store.writeInBackground = true;
  ed.driver->Frame(2);
  engine::SetStageFailureForTesting([](const std::string&) { return true; });
  const uint64_t residentBefore = engine::ReadProcessMemory().residentBytes;
  ASSERT_TRUE(engine::ResetPeakResident());
  auto& tip = ed.scene.ui->Text_tip->gameObject();
  uint64_t afterAThird = 0;  // the peak once the editor's own pictures are all in use
  for (int i = 0; i < kPages; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.driver->Frame(2);
    }
    // Across the page, as a drawing covers it.
    const float x = 100.f + 4 * i;
    ed.driver->Drag(0, {x, 300}, {1080 - x, 1900}, 6);
    if (i == 2) {
      EXPECT_TRUE(tip.activeSelf()) << "the user is told";
      tip.SetActive(false);
    }
    if (i == kPages / 3) afterAThird = engine::ReadProcessMemory().peakResidentBytes;
  }
  ed.driver->Frame(3);
  const engine::ProcessMemory m = engine::ReadProcessMemory();
  EXPECT_FALSE(tip.activeSelf()) << "told once, not at every page";
  EXPECT_GE(Inside(p).store.keptPages(), size_t(kPages - 2));
  // Far below a page's pictures (two layers of 9 MB each at this size).
  EXPECT_LT(Inside(p).store.keptBytes(), uint64_t{kPages} * (1 << 20));
  // The whole run within 200 MB more than the editor before it, and the last two thirds of the
  // pages adding no more than what they keep (a page's pictures would be megabytes each).
  const uint64_t grown = m.peakResidentBytes - std::min(m.peakResidentBytes, residentBefore);
  EXPECT_LT(grown, uint64_t{200} << 20) << "peak " << (m.peakResidentBytes >> 20) << " MB, "
                                        << (residentBefore >> 20) << " MB before the first page";
  EXPECT_LT(m.peakResidentBytes - std::min(m.peakResidentBytes, afterAThird), uint64_t{40} << 20)
      << "peak " << (m.peakResidentBytes >> 20) << " MB, " << (afterAThird >> 20)
      << " MB after a third of the pages";

  engine::SetStageFailureForTesting(nullptr);
  Save(ed);
  EXPECT_EQ(Inside(p).store.keptPages(), 0u);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "saveDone")));
  const std::string name = Inside(p).ctx.projectFileName;
  Editor again(1080, 2160);
  fs::copy(ed.root.path(), again.root.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  again.painter().LoadSaveFile(name, 1, 0, 5);
  again.driver->Frame(3);
  auto& opened = Inside(again).ctx.PageList;
  ASSERT_EQ(opened.size(), size_t(kPages));
  for (int i = 0; i < kPages; i += 7) {
    ASSERT_TRUE(Inside(again).store.LoadPage(i)) << "page " << i;
    const auto& px = opened[i]->layers[0].texture->pixels();
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](auto c) { return c.a == 255; }))
        << "page " << i << " is blank";
    Inside(again).store.MovePageToHardware(i);
  }
}

// The end of a run (a closed window, the end of a headless script) while a save is under way
// lets the save end first: its table and list are written, and nothing is dropped.
TEST(Project, QuittingDuringASaveWaitsForIt) {
  Editor ed;
  Inside(ed).store.writeInBackground = true;
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  ed.painter().OnBtnSaveClick();
  ed.driver->Frame();
  ASSERT_FALSE(Inside(ed).io.save_firstIn) << "the save is under way";
  EXPECT_FALSE(ed.engine->MayQuitNow());
  std::ostringstream err;
  EXPECT_EQ(ed.driver->EndRun(err), 0) << err.str();
  EXPECT_TRUE(ed.engine->MayQuitNow());
  EXPECT_TRUE(Inside(ed).io.save_firstIn);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "saveDone")));
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(Folder(ed) / "projectInfo.data", bytes, 1 << 20));
  EXPECT_EQ(ReadProjectTable(bytes).table.pages.size(), 1u);
  EXPECT_EQ(ListEntries(ed).size(), 1u);
}

// What crashed runs leave beside the files (temporaries of processes that are gone) is removed
// by opening and by saving, from the project folder and the root only.
TEST(Project, OpeningAndSavingRemoveLeftoversOfCrashedRuns) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  const std::string name = Inside(p).ctx.projectFileName;
  const fs::path dir = Folder(ed), root = ed.root.path(), other = root / "File2020";
  fs::create_directory(other);
  const std::string dead = ".tmp-4194305-";  // no such process
  auto leave = [&](int run) {
    const std::string n = std::to_string(run);
    for (const fs::path& f :
         {dir / (ed.page().layers[0].picName + "_2" + dead + n),
          dir / ("projectInfo.data" + dead + n), root / ("saveFileList.save" + dead + n)})
      std::ofstream(f) << "partial";
  };
  std::ofstream(dir / "notes.txt") << "mine";
  std::ofstream(other / ("l1.png_0" + dead + "1")) << "another project's";
  auto leftovers = [&] {
    int n = 0;
    for (const fs::path& d : {dir, root})
      for (auto& e : fs::directory_iterator(d))
        n += e.path().filename().string().find(".tmp-") != std::string::npos;
    return n;
  };

  leave(1);
  ASSERT_EQ(leftovers(), 3);
  ASSERT_TRUE(Inside(p).io.LoadSaveFile105(name));
  EXPECT_EQ(leftovers(), 0);
  leave(2);
  ed.driver->Frame(2);
  Save(ed);
  EXPECT_EQ(leftovers(), 0);
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  EXPECT_TRUE(fs::exists(other / ("l1.png_0" + dead + "1")));
}

// A named pipe in place of any file the editor reads (a quarter, the table, the list, the
// thumbnail, the colour file) is unreadable at once: the editor never waits for a writer.
TEST(Project, StorageFilesThatArePipesAreUnreadableAndNothingWaits) {
  struct Case {
    const char* name;
    std::function<fs::path(Editor&)> file;
    std::function<void(Editor&)> read;  // the operations that read that file
  };
  auto reopen = [](Editor& ed) {
    Inside(ed).io.LoadSaveFile105(Inside(ed).ctx.projectFileName);
    ed.driver->Frame(2);
  };
  const Case cases[] = {
      {"quarter", [](Editor& ed) { return Folder(ed) / (ed.page().layers[0].picName + "_1"); },
       reopen},
      {"table", [](Editor& ed) { return Folder(ed) / "projectInfo.data"; }, reopen},
      {"list", [](Editor& ed) { return ed.root.path() / "saveFileList.save"; },
       [](Editor& ed) {
         ed.painter().OnBtnOpenClick();
         ed.driver->Frame(2);
         ed.painter().DeleteSaveFile("File2020");
         ed.driver->Frame(2);
         Save(ed);
       }},
      {"thumbnail",
       [](Editor& ed) { return Folder(ed) / (Inside(ed).ctx.projectFileName + "_thumbnail.png"); },
       [](Editor& ed) {
         ed.painter().OnBtnOpenClick();
         ed.driver->Frame(2);
       }},
      {"colour file", [](Editor& ed) { return ed.root.path() / "app_info.data"; },
       [](Editor& ed) { ed.painter().ReadCustomColors(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
    Save(ed);
    const fs::path file = c.file(ed);
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    engine::testing::PipeWatchdog watchdog({file});
    c.read(ed);
    EXPECT_FALSE(watchdog.fired()) << "the editor waited on the pipe";
  }
}

// A project folder that is a symbolic link (here to a project outside the storage root) is
// neither opened nor saved into: nothing outside the root is read or written, and a tip says
// why.
TEST(Project, AProjectFolderThatIsALinkIsNeitherOpenedNorSaved) {
  Editor ed;
  Painter& p = ed.painter();
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  engine::testing::TempDir outside;
  fs::copy(Folder(ed), outside.path() / "proj");
  fs::create_directory_symlink(outside.path() / "proj", ed.root.path() / "linkproj");
  auto snapshot = [&] {
    std::map<std::string, fs::file_time_type> out;
    for (auto& e : fs::directory_iterator(outside.path() / "proj"))
      out[e.path().filename().string()] = fs::last_write_time(e.path());
    return out;
  };
  const auto before = snapshot();
  const std::string name = Inside(p).ctx.projectFileName;
  EXPECT_FALSE(Inside(p).io.LoadSaveFile105("linkproj"));
  EXPECT_EQ(Inside(p).ctx.projectFileName, name);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "openLinked")));

  // The open project's folder replaced by a link meanwhile: the save refuses it.
  ed.driver->Drag(0, {20, 160}, {100, 160}, 8);
  Inside(p).ctx.projectFileName = "linkproj";
  Save(ed);
  EXPECT_TRUE(testing::TipReads(ed, testing::TableText(ed, "saveLinked")));
  EXPECT_EQ(snapshot(), before) << "a file outside the root was written";
  EXPECT_FALSE(ed.page().isEmpty);  // what was drawn stays live
}

// Saving over a list that cannot be read keeps the damaged list beside the new one, under a
// name of its own, and says so, so that the other projects' entries can be recovered.
TEST(Project, SavingOverADamagedListKeepsItAndSaysSo) {
  Editor ed;
  const fs::path list = ed.root.path() / "saveFileList.save";
  const std::vector<uint8_t> junk = {0x00, 0x01, 'o', 't', 'h', 'e', 'r', 's'};
  ASSERT_FALSE(engine::WriteFileAtomic(list, junk));
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  Save(ed);
  std::vector<std::string> kept;
  for (auto& e : fs::directory_iterator(ed.root.path()))
    if (e.path().filename().string().starts_with("saveFileList.save.damaged-"))
      kept.push_back(e.path().filename().string());
  ASSERT_EQ(kept.size(), 1u);
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(ed.root.path() / kept[0], bytes));
  EXPECT_EQ(bytes, junk);
  std::string tip = ed.scene.ui->Text_tip->text();
  std::erase(tip, '\n');
  EXPECT_NE(tip.find(kept[0]), std::string::npos) << tip;
  ASSERT_EQ(ListEntries(ed).size(), 1u);
  EXPECT_EQ(ListEntries(ed)[0].fileName, Inside(ed).ctx.projectFileName);
}

}  // namespace
}  // namespace pomelu
