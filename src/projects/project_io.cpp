// Saving and opening projects; see project_io.h. Main thread only.
#include "projects/project_io.h"

#include <filesystem>
#include <set>
#include <utility>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "model/localization.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"

namespace pomelu::projects {

namespace {
// Keys of the tips and the question in the text table.
constexpr const char* kSaveStartTip = "saveStart";
constexpr const char* kSaveDoneTip = "saveDone";
constexpr const char* kSaveFailedTip = "saveFailed";
constexpr const char* kBadNameTip = "openBadName";
constexpr const char* kListKeptTip = "saveDoneListKept";  // {file}: the kept copy
constexpr const char* kLinkOpenTip = "openLinked";
constexpr const char* kLinkSaveTip = "saveLinked";
constexpr const char* kDamagedTip = "openDamaged";
constexpr const char* kPartlyDamagedTip = "openPartlyDamaged";
constexpr const char* kOldReleaseQuestion = "isOldRelease";
}  // namespace

void ProjectIo::ShowTip(const std::string& text) {
  ctx_.notices->ShowTip(text);
  engine::Log("%s", text.c_str());
}

void ProjectIo::ShowTipOf(const char* key) {
  ShowTip(TextOf(ctx_.engine(), key));
}

void ProjectIo::OnBtnSaveClick() {
  if (ctx_.play_flag) return;
  ctx_.states.Change(State::save);
}

void ProjectIo::SaveThen(std::function<void(bool ok)> then) {
  OnBtnSaveClick();
  if (ctx_.gameState.state != State::save) {
    if (then) then(false);
    return;
  }
  then_ = std::move(then);
}

void ProjectIo::SaveProject() {
  if (!save_firstIn) return;
  save_firstIn = false;
  ctx_.host->StartCoroutine(SaveProjectFunc());
}

engine::Routine ProjectIo::SaveProjectFunc() {
  if (ctx_.resetView) ctx_.resetView();
  ctx_.notices->CloseAllWindows();
  // The tip is feedback only: the save goes on at once (a play waits for it).
  ctx_.notices->ShowTip(TextOf(ctx_.engine(), kSaveStartTip));
  ctx_.notices->ShowLoading(true);
  namespace fs = std::filesystem;
  const fs::path root = ctx_.gameInfo->storeRootFile;
  // A folder that became a link would take every picture of the project outside the root.
  const bool linked = ProjectFolderIsLink(root, ctx_.projectFileName);
  bool ok = !linked && store_.PrepareProjectFolderFor(ctx_.projectFileName);
  // Page writes still under way finish first: leftovers are looked for in a quiet folder.
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  if (ok) TidyProjectFolder(root, ctx_.projectFileName);

  // The table is built in memory and written whole once every page is stored, beside the old
  // one and renamed over it: a failed save never destroys the previous table.
  ProjectTable table;
  table.layerCount = int32_t(ctx_.currentPage->layers.size());
  table.name = ctx_.projectName;
  // Any store that fails from here on fails the save, also one reported while a later page is
  // being stored.
  const int failuresBefore = store_.pageStoreFailures;
  for (int i = 0; ok && i < int(ctx_.PageList.size()); ++i) {
    if (!ctx_.PageList[i]->isEmpty) {
      bool stored = false;
      co_await store_.StorePageAndCommit(i, &stored);
      if (!stored) ok = false;
    }
    if (!ok) break;
    PageObj& page = *ctx_.PageList[i];
    PageRecord rec{page.picName, {}};
    for (auto& l : page.layers) rec.layerPicNames.push_back(l.picName);
    rec.layerPicNames.resize(size_t(table.layerCount));
    table.pages.push_back(std::move(rec));
  }
  // The table names only pictures that are in their files.
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  if (store_.pageStoreFailures != failuresBefore) ok = false;
  if (ok) {
    if (beforeTableWrite) beforeTableWrite();
    auto bytes = WriteProjectTable(table);
    ok = !engine::WriteFileAtomic(root / ctx_.projectFileName / "projectInfo.data", bytes);
  }
  if (ok) {
    // The pictures of pages no longer in the project (an insert or a duplicate undone, a page
    // deleted) go; a page that undo or redo can bring back is kept whole in memory and written
    // again then, or, stored, keeps its files.
    std::set<std::string> keep = pages_.KeepHeldPages();
    for (const PageRecord& rec : table.pages) {
      keep.insert(rec.picName);
      keep.insert(rec.layerPicNames.begin(), rec.layerPicNames.end());
    }
    RemovePicturesNotIn(root / ctx_.projectFileName, keep);
  }
  std::string keptList;
  if (ok) {
    RegisterStatus st = RegisterProject(root, ctx_.projectFileName, &keptList);
    ok = st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
  }
  ctx_.notices->ShowLoading(false);
  if (ok && !keptList.empty())
    // The other projects' entries can be recovered from the kept copy.
    ShowTip(WithValue(TextOf(ctx_.engine(), kListKeptTip), "file", keptList));
  else if (ok)
    ShowTipOf(kSaveDoneTip);
  else
    ShowTipOf(linked ? kLinkSaveTip : kSaveFailedTip);
  pages_.ShowPage();
  save_firstIn = true;
  ctx_.states.Change(State::stop);
  if (ok && saved) saved(table);
  if (auto then = std::exchange(then_, nullptr)) then(ok);
}

void ProjectIo::LoadSaveFile(const std::string& filename, int mainVersion, int subVersion,
                             int releaseNum) {
  (void)mainVersion, (void)subVersion;  // only the release decides how a project opens
  store_.FinishWrites();
  if (!IsPlainFileName(filename)) {
    ShowTipOf(kBadNameTip);
    return;
  }
  if (releaseNum == GameInfo::_saveFileReleaseNum) {
    // Unsaved work of the open project is saved or given up first, as the user says (an older
    // project asks once its conversion can start).
    if (mayLeave && !mayLeave([this, filename, mainVersion, subVersion, releaseNum] {
          LoadSaveFile(filename, mainVersion, subVersion, releaseNum);
        }))
      return;
    std::string previousName = ctx_.projectFileName;
    pages_.UseCurrentPageWindow();
    // A project that cannot be opened leaves the open one as it was, under its own name: its
    // stored pages live in its own folder.
    if (!LoadSaveFile105(filename)) ctx_.projectFileName = previousName;
    return;
  }
  // The fresh folder of a conversion is taken only once the user has said yes: cancelling
  // leaves the open project under its own name and folder.
  ctx_.notices->Ask(
      TextOf(ctx_.engine(), kOldReleaseQuestion),
      [this, filename, releaseNum] { old.LoadOldFile(filename, releaseNum); }, nullptr);
}

bool ProjectIo::LoadSaveFile105(const std::string& filename) {
  namespace fs = std::filesystem;
  std::string previousName = ctx_.projectFileName;
  fs::path tablePath = fs::path(ctx_.gameInfo->storeRootFile) / filename / "projectInfo.data";
  std::error_code ec;
  if (!IsPlainFileName(filename)) {
    ShowTipOf(kDamagedTip);
    return false;
  }
  if (ProjectFolderIsLink(ctx_.gameInfo->storeRootFile, filename)) {
    ShowTipOf(kLinkOpenTip);
    return false;
  }
  if (!fs::exists(tablePath, ec)) {
    ShowTipOf(kDamagedTip);
    return false;
  }
  // A page store that a crash or a kill stopped half way is completed before anything is read,
  // so that every picture reads whole; what crashed runs left beside the files goes.
  TidyProjectFolder(ctx_.gameInfo->storeRootFile, filename);
  ctx_.projectFileName = filename;
  std::vector<uint8_t> bytes;
  TableReadResult read;
  if (engine::ReadWholeFile(tablePath, bytes, 64u << 20))
    read.error = TableError::kTruncated;
  else
    read = ReadProjectTable(bytes);
  if (read.table.pages.empty()) {
    // Nothing readable: keep what is open, and keep saving it where it was.
    ctx_.projectFileName = previousName;
    ShowTipOf(kDamagedTip);
    return false;
  }
  if (!read.ok() && read.error != TableError::kTrailingBytes) ShowTipOf(kPartlyDamagedTip);
  ShowTable(filename, read.table);
  ctx_.notices->HideWindow("Win_Open");
  if (opened) opened(read.table);
  return true;
}

void ProjectIo::ShowTable(const std::string& filename, const ProjectTable& table) {
  ctx_.projectFileName = filename;
  ctx_.projectName = table.name;
  pages_.ClearAllPages();
  ctx_.pictureNames.Clear();
  for (const PageRecord& rec : table.pages) {
    ctx_.pictureNames.Add(rec.picName);
    for (auto& n : rec.layerPicNames) ctx_.pictureNames.Add(n);
  }
  // Every page starts stored: no scene objects until the page window loads it.
  ctx_.PageList.reserve(table.pages.size());
  for (const PageRecord& rec : table.pages) {
    auto page = PageObj::Stored(rec.picName, rec.layerPicNames);
    // A layer the table does not name gets a fresh name: it has no files and reads empty.
    for (size_t k = rec.layerPicNames.size(); k < page->layers.size(); ++k)
      page->layers[k].picName = ctx_.pictureNames.Claim('l', -1);
    page->currLayerId = ctx_.currentLayerId;
    ctx_.currentPage = page.get();
    ctx_.PageList.push_back(std::move(page));
  }
  ctx_.cur_p = int(ctx_.PageList.size()) - 1;
  pages_.UseCurrentPageWindow();
  pages_.ShowPage();
}

}  // namespace pomelu::projects
