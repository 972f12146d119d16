// The project list through the real frame loop: the open window filled from a list file,
// tap-to-open and hold-to-delete through the shared confirmation box, deletion of a project's
// folder and list entries, refusal of names that would leave the storage root, paging, and the
// folder clean-up underneath.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/test_support.h"
#include "engine/platform/png.h"
#include "format/project_files.h"
#include "format/save_file_list.h"
#include "format/thumbnail.h"
#include "format/utility.h"
#include "ui/localization.h"
#include "ui/msg_box.h"
#include "ui/open_window.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::SceneObject;
using testing::Editor;

void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WritePng(const fs::path& p, Color32 c) {
  std::vector<Color32> px(kThumbnailWidth * kThumbnailHeight, c);
  std::vector<uint8_t> png = engine::EncodePng(px, kThumbnailWidth, kThumbnailHeight);
  WriteBytes(p, std::string(png.begin(), png.end()));
}

// Every file and folder below `dir` with the content of each file: a picture of the disk to
// compare before and after.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] =
        e.is_regular_file() ? ReadBytes(e.path()) : std::string("<dir>");
  return out;
}

FileInfo Entry(const std::string& name, int32_t release = kSaveFileReleaseNum) {
  FileInfo f = MakeCurrentFileInfo(name);
  f.releaseNum = release;
  return f;
}

std::string Unwrapped(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

constexpr Color32 kRed{220, 30, 40, 255};

class ProjectList : public ::testing::Test {
 protected:
  // The storage root lies one level below the temporary folder, so that "outside the root"
  // is a place the test can look at.
  Editor ed{270, 540};
  fs::path root = ed.root.path() / "store";
  WinOpen* win = nullptr;
  struct OpenCall {
    std::string filename;
    int32_t mainVersion, subVersion, releaseNum;
    bool operator==(const OpenCall&) const = default;
  };
  std::vector<OpenCall> opened;

  void SetUp() override {
    Painter& p = ed.painter();
    fs::create_directories(root);
    Inside(p).ctx.gameInfo->storeRootFile = root.string();
    UIManager& ui = *ed.scene.ui;
    // The editor's own open window, as the tool bar built and registered it.
    ASSERT_NE(ui.Win_open, nullptr);
    ASSERT_EQ(ui.windowsDic.count("Win_Open"), 1u);
    win = ui.Win_open->GetComponent<WinOpen>();
    // Opening a project is not part of the list: record what the box hands to it.
    ui.msgBoxHooks.LoadSaveFile = [this](Painter&, const std::string& f, int32_t a, int32_t b,
                                         int32_t c) {
      opened.push_back({f, a, b, c});
    };
  }

  // A project folder with a table, a quarter and (unless told otherwise) its thumbnail.
  void WriteProject(const std::string& name, bool thumbnail = true) {
    WriteBytes(root / name / kNoMediaFileName, "");
    WriteBytes(root / name / "projectInfo.data", std::string("\1\0\0\0\2\0\0\0", 8));
    WriteBytes(root / name / "l-1.png_0", "quarter");
    if (thumbnail) WritePng(root / name / (name + kThumbnailSuffix), kRed);
  }
  void WriteList(const std::vector<FileInfo>& entries) {
    ASSERT_FALSE(WriteSaveFileList(root / kSaveFileListFileName, SaveFile{entries}));
  }
  std::vector<FileInfo> ReadList() {
    ListReadResult r = ReadSaveFileList(root / kSaveFileListFileName);
    EXPECT_EQ(r.status, ListStatus::kOk) << r.error;
    return r.list.fileList;
  }

  void Open() {
    ASSERT_TRUE(ed.driver->Call("OnBtnOpenClick"));
    ed.driver->Frame();
  }
  bool WindowShown() { return ed.scene.ui->Win_open->activeInHierarchy(); }
  SceneObject* Item(size_t i) {
    auto items = win->Items();
    return i < items.size() ? items[i] : nullptr;
  }
  SetText& Record(size_t i) { return *Item(i)->GetComponent<SetText>(); }
  OnButtonPressed& Press(size_t i) { return *Item(i)->GetComponent<OnButtonPressed>(); }
  engine::RawImage& Picture(size_t i) {
    return *Item(i)->Find("Image_pic")->GetComponent<engine::RawImage>();
  }

  // Puts a finger on item `i` and keeps it there for `frames` frames after the press.
  void HoldDown(size_t i, int frames) {
    engine::Box b = Item(i)->GetComponent<engine::RectTransform>()->ScreenBox();
    ed.driver->Down(1, {float((b.x0 + b.x1) / 2), float((b.y0 + b.y1) / 2)});
    ed.driver->Frame(1 + frames);
  }
  void Release() {
    ed.driver->Up(1);
    ed.driver->Frame(2);
  }
  void Hold(size_t i, int frames) {
    HoldDown(i, frames);
    Release();
  }

  MsgBox* Box() {
    SceneObject* o = ed.engine->scene().FindAny("Msg_box(Clone)");
    return o ? o->GetComponent<MsgBox>() : nullptr;
  }
  bool BoxShown() { return Box() && Box()->gameObject().activeInHierarchy(); }
  std::string Tip() {
    engine::Text* t = ed.scene.ui->Text_tip;
    return t->gameObject().activeSelf() ? Unwrapped(t->text()) : std::string("<no tip>");
  }
  void HideTip() { ed.scene.ui->Text_tip->gameObject().SetActive(false); }
};

// Half a second at the headless driver's 0.01 s per frame is 50 frames.
constexpr int kTapFrames = 40;
constexpr int kHoldFrames = 60;

TEST_F(ProjectList, ListsEveryEntryInOrderWithItsThumbnailAndName) {
  WriteProject("File2024101");
  WriteProject("File2024102", /*thumbnail=*/false);
  WriteProject("File2024103", /*thumbnail=*/false);
  WriteBytes(root / "File2024103" / ("File2024103" + std::string(kThumbnailSuffix)), "not a png");
  FileInfo old{1, 0, 2, "old.save", ""};  // an early release: a single file, no thumbnail
  WriteList({Entry("File2024101"), Entry("File2024102"), Entry("File2024103"), old});

  // The rows are read beside the frames: the loading indicator shows at the tap, the window
  // with its rows in the next frame.
  ASSERT_TRUE(ed.driver->Call("OnBtnOpenClick"));
  EXPECT_TRUE(ed.scene.ui->ImageLoading->activeSelf());
  EXPECT_FALSE(WindowShown());
  ed.driver->Frame();
  EXPECT_FALSE(ed.scene.ui->ImageLoading->activeSelf());
  ASSERT_TRUE(WindowShown());
  ASSERT_EQ(win->Items().size(), 4u);

  struct Want {
    std::string label, filename;
    int32_t releaseNum;
    bool picture;
  } const want[] = {
      {"2024101", "File2024101", 5, true},
      {"File2024102", "File2024102", 5, false},  // missing thumbnail: the whole name
      {"File2024103", "File2024103", 5, false},  // a thumbnail that is no PNG counts as missing
      {"old.save", "old.save", 2, false},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].filename);
    EXPECT_EQ(Record(i).imgname->text(), want[i].label);
    EXPECT_EQ(Record(i).filename, want[i].filename);
    EXPECT_EQ(Record(i).mainVersion, 1);
    EXPECT_EQ(Record(i).subVersion, 0);
    EXPECT_EQ(Record(i).releaseNum, want[i].releaseNum);
    auto tex = Picture(i).texture();
    ASSERT_EQ(tex != nullptr, want[i].picture);
    if (tex) {
      EXPECT_EQ(tex->width(), kThumbnailWidth);
      EXPECT_EQ(tex->height(), kThumbnailHeight);
      EXPECT_EQ(tex->pixels()[0], kRed);
    }
  }

  // Shown again, the window is rebuilt from the list, not added to.
  ASSERT_TRUE(ed.driver->Tap("Btn_Close"));
  EXPECT_FALSE(WindowShown());
  Open();
  EXPECT_EQ(win->Items().size(), 4u);
}

TEST_F(ProjectList, WithoutAListNothingShowsAnEmptyListShowsAnEmptyWindow) {
  enum class ListFile { kNone, kEmpty, kDamaged };
  struct Case {
    const char* name;
    ListFile list;
    std::string tip;
    bool window;
  } const cases[] = {
      {"no list", ListFile::kNone, "<no tip>", false},
      {"empty list", ListFile::kEmpty, "<no tip>", true},
      {"damaged list", ListFile::kDamaged, "The project list cannot be read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed.scene.ui->CloseAllWindow();
    fs::remove(root / kSaveFileListFileName);
    if (c.list == ListFile::kEmpty) WriteList({});
    if (c.list == ListFile::kDamaged)
      WriteBytes(root / kSaveFileListFileName, std::string("\x00\x01garbage", 9));
    auto before = Snapshot(root);
    HideTip();
    ASSERT_TRUE(ed.driver->Call("OnBtnOpenClick"));
    ed.driver->Frame();
    EXPECT_EQ(Tip(), c.tip);
    EXPECT_EQ(WindowShown(), c.window);
    if (c.window) {
      EXPECT_TRUE(win->Items().empty());
    }
    EXPECT_EQ(Snapshot(root), before);
  }
}

TEST_F(ProjectList, TapAsksToOpenAndOkHandsTheEntryToOpening) {
  WriteProject("File2024101");
  WriteProject("File2023");
  WriteList({Entry("File2024101"), Entry("File2023", 3)});
  auto before = Snapshot(root);

  Open();
  Hold(1, kTapFrames);  // held under half a second: a tap
  ASSERT_TRUE(BoxShown());
  EXPECT_EQ(Box()->type, 1);
  EXPECT_EQ(Box()->filename, "File2023");
  EXPECT_EQ(Box()->mainVersion, 1);
  EXPECT_EQ(Box()->subVersion, 0);
  EXPECT_EQ(Box()->releaseNum, 3);
  EXPECT_EQ(Unwrapped(Box()->msg->text()), "Open this project?");
  EXPECT_TRUE(opened.empty()) << "nothing opens before the answer";

  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  EXPECT_EQ(opened, (std::vector<OpenCall>{{"File2023", 1, 0, 3}}));
  EXPECT_FALSE(BoxShown());
  EXPECT_FALSE(WindowShown());
  EXPECT_EQ(Snapshot(root), before);
}

TEST_F(ProjectList, HoldAsksToDeleteOnceAndCancelLeavesEverything) {
  WriteProject("File2024101");
  WriteProject("File2024102");
  WriteList({Entry("File2024101"), Entry("File2024102")});
  auto before = Snapshot(root);
  Open();

  HoldDown(0, kHoldFrames);
  ASSERT_TRUE(BoxShown());
  EXPECT_EQ(Box()->type, 0);
  EXPECT_EQ(Box()->filename, "File2024101");
  EXPECT_EQ(Box()->sender.get(), Item(0));
  EXPECT_EQ(Unwrapped(Box()->msg->text()), "Delete this project? It cannot be undone.");
  EXPECT_TRUE(Press(0).isShowDel);

  // The box now lies under the finger and takes it: the item's press has ended, and neither
  // holding on nor the release asks anything else.
  EXPECT_FALSE(Press(0).isDown);
  ed.driver->Frame(kHoldFrames);
  Release();
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(Box()->type, 0);
  EXPECT_TRUE(opened.empty());

  ASSERT_TRUE(ed.driver->Tap("Btn_Cancel"));
  EXPECT_FALSE(BoxShown());
  EXPECT_TRUE(WindowShown());
  ASSERT_EQ(win->Items().size(), 2u);
  EXPECT_FALSE(Press(0).isShowDel);
  EXPECT_EQ(Snapshot(root), before);

  // After the cancelled hold, a tap on the same item asks to open again.
  Hold(0, kTapFrames);
  EXPECT_EQ(Box()->type, 1);
}

TEST_F(ProjectList, ConfirmedDeleteRemovesTheFolderItsEntriesAndTheItem) {
  WriteProject("FileA");
  WriteBytes(root / "FileA" / "sub" / "deeper" / "stray", "x");  // folders inside go too
  WriteProject("FileB");
  WriteProject("FileC");
  WriteBytes(root / "FileA.gif", "GIF89a");  // an export of the project stays
  // Two entries of the folder side by side (an older release beside the current one).
  WriteList({Entry("FileA", 3), Entry("FileA"), Entry("FileB"), Entry("FileC")});
  auto keptB = Snapshot(root / "FileB");
  Open();

  Hold(1, kHoldFrames);
  ASSERT_TRUE(BoxShown());
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  ed.driver->Frame();  // the files go beside the frames

  EXPECT_FALSE(fs::exists(root / "FileA"));
  EXPECT_EQ(ReadList(), (std::vector<FileInfo>{Entry("FileB"), Entry("FileC")}));
  EXPECT_EQ(Snapshot(root / "FileB"), keptB);
  EXPECT_TRUE(fs::exists(root / "FileC" / "projectInfo.data"));
  EXPECT_TRUE(fs::exists(root / "FileA.gif"));
  // The held item is gone at once; the other entry of that name stays until the list is shown
  // again (the window is closed after every answer).
  ASSERT_EQ(win->Items().size(), 3u);
  EXPECT_EQ(Record(1).filename, "FileB");
  EXPECT_FALSE(WindowShown());
  EXPECT_TRUE(opened.empty());

  Open();
  ASSERT_EQ(win->Items().size(), 2u);
  EXPECT_EQ(Record(0).filename, "FileB");
}

TEST_F(ProjectList, NamesThatWouldLeaveTheirFolderAreRefusedAndNothingIsTouched) {
  // Where the bad names would lead: a folder beside the root (with a PNG where "../outside"
  // would look for its thumbnail), a folder two levels down, and the root itself.
  WriteBytes(ed.root.path() / "outside" / "keep", "x");
  WritePng(ed.root.path() / "outside" / "thumb.png", kRed);
  WriteBytes(root / "a" / "b" / "keep", "x");
  WriteProject("FileGood");
  const std::string bad[] = {"../outside", "a/b", ""};
  std::vector<FileInfo> entries;
  for (const std::string& name : bad) entries.push_back({1, 0, 5, name, "thumb.png"});
  entries.push_back(Entry("FileGood"));
  WriteList(entries);
  auto before = Snapshot(ed.root.path());

  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE("'" + bad[i] + "'");
    Open();
    ASSERT_EQ(win->Items().size(), entries.size());
    EXPECT_EQ(Picture(i).texture(), nullptr) << "a bad name never becomes a path to read";
    HideTip();
    Hold(i, kHoldFrames);
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(Box()->filename, bad[i]);
    ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
    EXPECT_EQ(Tip(), "Cannot delete: the project name is not valid");
    EXPECT_EQ(Snapshot(ed.root.path()), before);
    // Nothing was deleted, so the item stays, ready for another press.
    EXPECT_EQ(win->Items().size(), entries.size());
    EXPECT_EQ(Record(i).filename, bad[i]);
    EXPECT_FALSE(Press(i).isShowDel);
  }
}

// The deletion works on the files beside the frames: the box closes at once under the loading
// indicator, and the row goes only once the project is gone. A list that turns out unreadable by
// then refuses the deletion with its tip, and the folder, the list and the row all stay.
TEST_F(ProjectList, ADeletionIsAnsweredInALaterFrameAndARefusalKeepsTheRow) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "the list became unreadable" : "a readable list");
    fs::remove_all(root);
    WriteProject("FileA");
    WriteProject("FileB");
    WriteList({Entry("FileA"), Entry("FileB")});
    Open();
    Hold(0, kHoldFrames);
    ASSERT_TRUE(BoxShown());
    const std::string garbage("\x00\x01garbage", 9);
    if (damaged) WriteBytes(root / kSaveFileListFileName, garbage);
    HideTip();
    ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
    EXPECT_FALSE(BoxShown());
    EXPECT_TRUE(ed.scene.ui->ImageLoading->activeSelf()) << "the files are still being worked on";
    ed.driver->Frame();
    EXPECT_FALSE(ed.scene.ui->ImageLoading->activeSelf());
    EXPECT_EQ(fs::exists(root / "FileA"), damaged);
    EXPECT_EQ(win->Items().size(), damaged ? 2u : 1u);
    EXPECT_FALSE(Press(0).isShowDel);
    if (damaged) {
      EXPECT_EQ(Tip(), "Cannot delete: the project list cannot be read");
      EXPECT_EQ(ReadBytes(root / kSaveFileListFileName), garbage);
    } else {
      EXPECT_EQ(ReadList(), std::vector<FileInfo>{Entry("FileB")});
    }
  }
}

TEST_F(ProjectList, DeletingWithoutAListWritesAnEmptyOne) {
  WriteProject("FileX");
  ASSERT_TRUE(ed.driver->Call("DeleteSaveFile", {std::string("FileX")}));
  ed.driver->Frame();
  EXPECT_FALSE(fs::exists(root / "FileX"));
  EXPECT_TRUE(ReadList().empty());
  EXPECT_TRUE(fs::exists(root / kSaveFileListFileName));
}

TEST_F(ProjectList, MoreProjectsThanFitArePaged) {
  std::vector<FileInfo> entries;
  for (int i = 0; i < WinOpen::kItemsPerPage + 2; ++i) {
    std::string name = "File" + std::to_string(100 + i);
    WriteProject(name);
    entries.push_back(Entry(name));
  }
  WriteList(entries);
  Open();
  auto onShow = [&] {
    std::vector<std::string> names;
    for (SceneObject* item : win->Items())
      if (item->activeInHierarchy()) names.push_back(item->GetComponent<SetText>()->filename);
    return names;
  };
  auto label = [&] { return win->pageLabel->text(); };

  EXPECT_EQ(onShow(),
            (std::vector<std::string>{"File100", "File101", "File102", "File103", "File104"}));
  EXPECT_EQ(label(), "1 / 2");
  EXPECT_FALSE(win->pageUp->interactable());
  ASSERT_TRUE(ed.driver->Tap("Btn_PageDown"));
  EXPECT_EQ(onShow(), (std::vector<std::string>{"File105", "File106"}));
  EXPECT_EQ(label(), "2 / 2");
  EXPECT_FALSE(win->pageDown->interactable());

  // The items of the second page answer where they are shown; scripts find them by name.
  ASSERT_TRUE(ed.driver->Tap("Item_File106"));
  ASSERT_TRUE(BoxShown());
  EXPECT_EQ(Box()->filename, "File106");
  ASSERT_TRUE(ed.driver->Tap("Btn_Cancel"));
  ASSERT_TRUE(ed.driver->Tap("Btn_PageUp"));
  EXPECT_EQ(label(), "1 / 2");
}

TEST(ProjectFolderCleanUp, DeleteFolderTakesEverythingInsideButNeverFollowsALink) {
  testing::TempDir tmp;
  const fs::path victim = tmp.path() / "elsewhere";
  WriteBytes(victim / "precious", "keep me");
  const fs::path project = tmp.path() / "FileP";
  WriteBytes(project / "projectInfo.data", "t");
  WriteBytes(project / "sub" / "a", "a");
  WriteBytes(project / "sub" / "deeper" / "b", "b");
  fs::create_directory_symlink(victim, project / "link_to_folder");
  fs::create_directory_symlink(victim, project / "sub" / "nested_link");
  fs::create_symlink(victim / "precious", project / "link_to_file");

  EXPECT_FALSE(Utility::DeleteFolder(project));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project)));
  EXPECT_EQ(ReadBytes(victim / "precious"), "keep me");
  EXPECT_FALSE(Utility::DeleteFolder(project)) << "a folder already gone is no error";

  // CleanFolder empties the tree of files and keeps its folders.
  WriteBytes(project / "x", "x");
  WriteBytes(project / "sub" / "deeper" / "y", "y");
  fs::create_directory_symlink(victim, project / "sub" / "link");
  EXPECT_FALSE(Utility::CleanFolder(project));
  EXPECT_TRUE(fs::is_directory(project / "sub" / "deeper"));
  EXPECT_TRUE(fs::is_empty(project / "sub" / "deeper"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "sub" / "link")));
  EXPECT_FALSE(fs::exists(project / "x"));
  EXPECT_EQ(ReadBytes(victim / "precious"), "keep me");
}

}  // namespace
}  // namespace pomelu
