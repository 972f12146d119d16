// The open project's session through the whole editor: the question about unsaved work before a
// quit and before another project opens (and what each answer does), no empty project folder,
// new projects and their names, the journal and bringing work back.
#include "projects/project_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "format/project_journal.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "ui/open_window.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

fs::path Root(Editor& ed) {
  return Inside(ed).ctx.gameInfo->storeRootFile;
}

// The folders and journals under the storage root.
std::vector<std::string> Folders(Editor& ed) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(Root(ed)))
    if (e.is_directory()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> Journals(Editor& ed) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(Root(ed)))
    if (e.path().extension() == kJournalSuffix) out.push_back(e.path().filename().string());
  return out;
}
std::vector<std::string> Listed(Editor& ed) {
  std::vector<std::string> out;
  for (const FileInfo& f : ReadSaveFileList(Root(ed) / kSaveFileListFileName).list.fileList)
    out.push_back(f.fileName);
  return out;
}

void Draw(Editor& ed, float y) {
  ed.driver->Drag(0, {20, y}, {100, y}, 8);
  ed.driver->Frame(2);
}

// Frames until a save (or the save of an answer) has ended.
// Until a save or an opening (spread over frames) is done.
void Settle(Editor& ed) {
  for (int i = 0; i < 3000 && (ed.state() != State::stop || Inside(ed).io.opening()); ++i)
    ed.driver->Frame();
  ed.driver->Frame(2);
}

// Three drawn pages: the first stored by the page turns of the inserts (the other two are the
// page window's, live), so the folder and the journal exist.
void DrawThreePages(Editor& ed) {
  for (float y : {60.f, 120.f, 180.f}) {
    if (y > 60) {
      ed.painter().OnBtnInsertClick();
      ed.driver->Frame(3);
    }
    Draw(ed, y);
  }
}

void Save(Editor& ed) {
  ed.painter().OnBtnSaveClick();
  ed.driver->Frame();
  Settle(ed);
}

bool Asked(Editor& ed) {
  return ed.engine->scene().Find("msg_box_ex(Clone)") != nullptr;
}

bool Answer(Editor& ed, const std::string& button) {
  std::string why;
  const bool ok = ed.driver->Tap("msg_box_ex(Clone)/" + button, &why);
  EXPECT_TRUE(ok) << why;
  ed.driver->Frame();
  Settle(ed);
  return ok;
}

std::string Tip(Editor& ed) {
  engine::Text* t = ed.scene.ui->Text_tip;
  if (!t->gameObject().activeSelf()) return {};
  std::string s = t->text();
  std::erase(s, '\n');
  return s;
}

TEST(UnsavedWork, QuitAsksAndEachAnswerDoesWhatItSays) {
  enum Way { kWindow, kMenu, kKey };
  struct Case {
    const char* answer;
    Way way;
    bool quits, listed, folderStays;
  } cases[] = {
      {"Btn_Ok", kWindow, true, true, true},       // save, then quit
      {"Btn_Discard", kMenu, true, false, false},  // the never-saved work and folder go
      {"Btn_Cancel", kKey, false, false, true},    // nothing happens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Editor ed;
    DrawThreePages(ed);
    const std::string folder = Inside(ed).ctx.projectFileName;
    ASSERT_TRUE(fs::is_directory(Root(ed) / folder));
    ASSERT_EQ(Journals(ed), std::vector<std::string>{folder + kJournalSuffix});
    switch (c.way) {
      case kWindow:
        ed.engine->RequestQuit();
        break;
      case kMenu:
        ASSERT_TRUE(ed.driver->Tap("Btn_Menu"));
        ASSERT_TRUE(ed.driver->Tap("Win_Menu/Btn_Close"));
        break;
      case kKey:
        ASSERT_TRUE(ed.driver->Key("ctrl+q"));
        break;
    }
    ed.driver->Frame();
    EXPECT_FALSE(ed.engine->quitRequested()) << "nothing ends before the answer";
    ASSERT_TRUE(Asked(ed));
    ASSERT_TRUE(Answer(ed, c.answer));
    EXPECT_EQ(ed.engine->quitRequested(), c.quits);
    EXPECT_EQ(!Listed(ed).empty(), c.listed);
    EXPECT_EQ(fs::exists(Root(ed) / folder), c.folderStays);
    if (c.quits) {
      EXPECT_TRUE(Journals(ed).empty()) << "a quit that was answered ends the journal";
    } else {
      EXPECT_EQ(Inside(ed).ctx.PageList.size(), 3u);
      EXPECT_FALSE(ed.page().elements.empty()) << "the drawing is still there";
      EXPECT_TRUE(ed.painter().hasUnsavedWork());
    }
    if (c.listed) {
      const TableReadResult t = [&] {
        std::vector<uint8_t> bytes;
        engine::ReadWholeFile(Root(ed) / folder / kProjectTableFileName, bytes);
        return ReadProjectTable(bytes);
      }();
      EXPECT_EQ(t.table.pages.size(), 3u);
    }
  }
}

TEST(UnsavedWork, NothingToKeepQuitsAtOnceAndLeavesNoFolder) {
  Editor ed;
  // A start names its project but makes no folder.
  EXPECT_TRUE(Folders(ed).empty());
  EXPECT_FALSE(ed.painter().hasUnsavedWork());
  // An inserted blank page is work, an unchanged project is not.
  ed.painter().OnBtnInsertClick();
  ed.driver->Frame(3);
  EXPECT_TRUE(ed.painter().hasUnsavedWork());
  ed.painter().OnBtnDeleteClick();
  ed.driver->Frame(3);
  ed.engine->RequestQuit();
  ed.driver->Frame();
  EXPECT_TRUE(ed.engine->quitRequested());
  EXPECT_FALSE(Asked(ed));
  EXPECT_TRUE(Folders(ed).empty()) << "no empty folder after a start and a quit";
  EXPECT_TRUE(Journals(ed).empty());
}

TEST(UnsavedWork, OpeningAnotherProjectAsksFirst) {
  struct Case {
    const char* answer;
    bool opens, firstListed;
  } cases[] = {{"Btn_Ok", true, true}, {"Btn_Discard", true, false}, {"Btn_Cancel", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Editor ed;
    Painter& p = ed.painter();
    // A saved project to open.
    Draw(ed, 200);
    Save(ed);
    const std::string saved = Inside(ed).ctx.projectFileName;
    ASSERT_EQ(Listed(ed), std::vector<std::string>{saved});
    p.OnBtnNewProjectClick();
    ed.driver->Frame(3);
    EXPECT_FALSE(Asked(ed)) << "the saved project had nothing unsaved";
    const std::string fresh = Inside(ed).ctx.projectFileName;
    ASSERT_NE(fresh, saved);
    DrawThreePages(ed);

    p.LoadSaveFile(saved, 1, 0, kSaveFileReleaseNum);
    ed.driver->Frame();
    EXPECT_EQ(Inside(ed).ctx.projectFileName, fresh) << "nothing changes before the answer";
    ASSERT_TRUE(Asked(ed));
    ASSERT_TRUE(Answer(ed, c.answer));
    EXPECT_EQ(Inside(ed).ctx.projectFileName, c.opens ? saved : fresh);
    const auto listed = Listed(ed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), fresh), c.firstListed ? 1 : 0);
    if (std::string(c.answer) == "Btn_Discard") {
      EXPECT_FALSE(fs::exists(Root(ed) / fresh)) << "the given-up project leaves no folder";
    }
    if (!c.opens) {
      EXPECT_EQ(Inside(ed).ctx.PageList.size(), 3u);
    }
    // Whatever was opened last, a start and opens leave no empty folder.
    for (const std::string& f : Folders(ed)) EXPECT_FALSE(fs::is_empty(Root(ed) / f)) << f;
  }
}

TEST(ProjectNames, ABadNameIsRefusedWithAMessage) {
  Editor ed;
  Painter& p = ed.painter();
  const std::string refused =
      "Not renamed: a name is 1 to 64 characters, without / \\ .. or "
      "control characters, and does not begin or end with a blank";
  for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a\\b"),
                                 std::string(".."), std::string("x..y"), std::string("tab\there"),
                                 std::string(" lead"), std::string(65, 'x')}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(p.RenameProject(bad));
    EXPECT_EQ(Tip(ed), refused);
    EXPECT_EQ(p.projectNameGiven(), "");
  }
  // 64 characters are fine, however many bytes they take.
  std::string chinese;
  for (int i = 0; i < 64; ++i) chinese += "画";
  EXPECT_TRUE(p.RenameProject(chinese));
  EXPECT_EQ(p.projectNameGiven(), chinese);
}

TEST(ProjectNames, ARenamedProjectShowsItsNameInTheOpenWindowAndAfterReopening) {
  Editor ed;
  Painter& p = ed.painter();
  Draw(ed, 100);
  // Through the menu's rename window, as a user does it.
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript("tap Btn_Menu\ntap Win_Menu/Btn_Rename\nframe\ntype Walk cycle\n"
                                 "tap Btn_RenameOk\nframe\n",
                                 err),
            0)
      << err.str();
  EXPECT_EQ(p.projectNameGiven(), "Walk cycle");
  EXPECT_FALSE(ed.engine->scene().FindAny("Win_Rename")->activeSelf());
  Save(ed);
  const std::string folder = Inside(ed).ctx.projectFileName;
  EXPECT_EQ(ReadProjectName(Root(ed) / folder), "Walk cycle");
  EXPECT_EQ(Folders(ed), std::vector<std::string>{folder}) << "the folder keeps its name";

  auto shownInOpenWindow = [&] {
    p.OnBtnOpenClick();
    ed.driver->Frame();
    engine::SceneObject* item = ed.engine->scene().FindAny("Item_" + folder);
    EXPECT_NE(item, nullptr);
    return item ? item->Find("Text")->GetComponent<engine::Text>()->text() : std::string();
  };
  EXPECT_EQ(shownInOpenWindow(), "Walk cycle");
  ed.scene.ui->CloseAllWindows();
  p.OnBtnNewProjectClick();
  ed.driver->Frame(3);
  EXPECT_EQ(p.projectNameGiven(), "");
  p.LoadSaveFile(folder, 1, 0, kSaveFileReleaseNum);
  ed.driver->Frame(3);
  EXPECT_EQ(p.projectNameGiven(), "Walk cycle");
  // A rename of a saved project is kept at once, and another save keeps it too.
  EXPECT_TRUE(p.RenameProject("Run cycle"));
  ed.driver->Frame();
  EXPECT_EQ(ReadProjectName(Root(ed) / folder), "Run cycle");
  EXPECT_FALSE(p.hasUnsavedWork());
  Save(ed);
  EXPECT_EQ(shownInOpenWindow(), "Run cycle");
}

TEST(Journal, IdleLivePagesAreStoredAndAStartOffersTheWorkBack) {
  fs::path root;
  std::string folder;
  std::unique_ptr<Editor> first = std::make_unique<Editor>();
  {
    Editor& ed = *first;
    root = Root(ed);
    DrawThreePages(ed);
    folder = Inside(ed).ctx.projectFileName;
    // Three pages drawn; only the first is in the folder yet.
    auto journaled = [&] {
      std::vector<uint8_t> bytes;
      engine::ReadWholeFile(JournalPath(root, folder), bytes);
      auto j = ReadProjectJournal(bytes);
      return j ? j->table.pages.size() : 0;
    };
    EXPECT_EQ(journaled(), 1u);
    // Idle for the store's time: the two live pages are stored where they are, still live.
    ed.driver->Frame(int(projects::ProjectSession::kIdleStoreSeconds * 100) + 10);
    EXPECT_EQ(journaled(), 3u);
    EXPECT_FALSE(ed.page().isEmpty);
    EXPECT_FALSE(ed.page().elements.empty()) << "the strokes stay strokes";
  }
  // As a kill would leave it: the journal, the folder, no list and no table (the editor is
  // dropped without a quit).
  std::error_code ec;
  const fs::path keep = root.string() + "-kept";
  fs::remove_all(keep, ec);
  fs::copy(root, keep, fs::copy_options::recursive);
  first.reset();
  for (const char* answer : {"Btn_Cancel", "Btn_Ok"}) {
    SCOPED_TRACE(answer);
    Editor ed;
    fs::remove_all(ed.root.path());
    fs::copy(keep, ed.root.path(), fs::copy_options::recursive);
    Inside(ed).ctx.gameInfo->storeRootFile = ed.root.path().string();
    Inside(ed.painter()).session.Start();
    ed.driver->Frame();
    ASSERT_TRUE(Asked(ed));
    ASSERT_TRUE(Answer(ed, answer));
    if (std::string(answer) == "Btn_Ok") {
      EXPECT_EQ(Inside(ed).ctx.projectFileName, folder);
      ASSERT_EQ(Inside(ed).ctx.PageList.size(), 3u);
      EXPECT_TRUE(ed.painter().hasUnsavedWork()) << "brought back, not yet saved";
      EXPECT_GT(ed.CountInked(0), 0);
    } else {
      // Set aside: never offered again, and listed, since no save had kept it.
      EXPECT_TRUE(Journals(ed).empty());
      EXPECT_TRUE(fs::exists(ed.root.path() / (folder + kJournalAsideSuffix)));
      EXPECT_EQ(Listed(ed), std::vector<std::string>{folder});
      EXPECT_NE(Inside(ed).ctx.projectFileName, folder);
    }
  }
  fs::remove_all(keep, ec);
}

}  // namespace
}  // namespace pomelu
