// Saving and opening projects; see project_io.h. Main thread only.
#include "projects/project_io.h"

#include <filesystem>
#include <utility>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"
#include "format/project_files.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"

namespace pomelu::projects {

namespace {
constexpr const char* kSaveStartTip = "开始保存";
constexpr const char* kSaveDoneTip = "保存完成";
constexpr const char* kSaveFailedTip = "保存失败：无法写入项目文件";
constexpr const char* kBadNameTip = "无法打开：项目名称无效";
constexpr const char* kListKeptTip = "；作品列表已损坏，已另存为 ";
constexpr const char* kLinkOpenTip = "无法打开：项目文件夹是一个链接，指向存储目录以外";
constexpr const char* kLinkSaveTip = "保存失败：项目文件夹是一个链接，指向存储目录以外";
constexpr const char* kDamagedTip = "项目文件已损坏，无法打开";
constexpr const char* kPartlyDamagedTip = "项目文件不完整，已打开可以读取的页面";
constexpr const char* kOldReleaseQuestion =
    "该文件为旧版本的文件，继续将创建并转换为一个新版本的保存文件，该文件仍会保持，是否继续？";
}  // namespace

void ProjectIo::ShowTip(const std::string& text) {
  ctx_.notices->ShowTip(text);
  engine::Log("%s", text.c_str());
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
  ctx_.notices->ShowTip(kSaveStartTip);
  co_await engine::WaitUntil{[this] { return ctx_.notices->TipClosed(); }};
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
  std::string keptList;
  if (ok) {
    RegisterStatus st = RegisterProject(root, ctx_.projectFileName, &keptList);
    ok = st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
  }
  ctx_.notices->ShowLoading(false);
  if (ok && !keptList.empty())
    // The other projects' entries can be recovered from the kept copy.
    ShowTip(kSaveDoneTip + std::string(kListKeptTip) + keptList);
  else if (ok)
    ShowTip(kSaveDoneTip);
  else
    ShowTip(linked ? kLinkSaveTip : kSaveFailedTip);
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
    ShowTip(kBadNameTip);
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
      kOldReleaseQuestion, [this, filename, releaseNum] { old.LoadOldFile(filename, releaseNum); },
      nullptr);
}

bool ProjectIo::LoadSaveFile105(const std::string& filename) {
  namespace fs = std::filesystem;
  std::string previousName = ctx_.projectFileName;
  fs::path tablePath = fs::path(ctx_.gameInfo->storeRootFile) / filename / "projectInfo.data";
  std::error_code ec;
  if (!IsPlainFileName(filename)) {
    ShowTip(kDamagedTip);
    return false;
  }
  if (ProjectFolderIsLink(ctx_.gameInfo->storeRootFile, filename)) {
    ShowTip(kLinkOpenTip);
    return false;
  }
  if (!fs::exists(tablePath, ec)) {
    ShowTip(kDamagedTip);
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
    ShowTip(kDamagedTip);
    return false;
  }
  if (!read.ok() && read.error != TableError::kTrailingBytes) ShowTip(kPartlyDamagedTip);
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
