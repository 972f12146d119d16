// Saving the whole project (every page stored, the table file, the list of projects) and opening
// a saved one. Both run on the main thread; saving is a stepwise routine over many frames.
#include <cstdio>
#include <filesystem>

#include "editor/painter.h"
#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "format/project_files.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "ui/ui_manager.h"

namespace pomelu {

namespace {
constexpr const char* kSaveStartTip = "开始保存";
constexpr const char* kSaveDoneTip = "保存完成";
constexpr const char* kSaveFailedTip = "保存失败：无法写入项目文件";
constexpr const char* kBadNameTip = "无法打开：项目名称无效";
constexpr const char* kDamagedTip = "项目文件已损坏，无法打开";
constexpr const char* kPartlyDamagedTip = "项目文件不完整，已打开可以读取的页面";
constexpr const char* kOldReleaseQuestion =
    "该文件为旧版本的文件，继续将创建并转换为一个新版本的保存文件，该文件仍会保持，是否继续？";
constexpr const char* kNoConversionTip = "此版本还不能转换旧版本的文件";
}  // namespace

void Painter::ShowTip(const std::string& text) {
  if (uimanager) uimanager->ShowMsg(text);
  std::fprintf(stderr, "pomelu: %s\n", text.c_str());
}

void Painter::OnBtnSaveClick() {
  if (play_flag) return;
  gameState.state = State::save;
}

void Painter::SaveProject() {
  if (!save_firstIn) return;
  save_firstIn = false;
  StartCoroutine(SaveProjectFunc());
}

engine::Routine Painter::SaveProjectFunc() {
  ResetScaleAndMove();
  if (uimanager) {
    uimanager->CloseAllWindow();
    uimanager->ShowMsg(kSaveStartTip);
    co_await engine::WaitUntil{[this] { return !uimanager || uimanager->MsgIsClosed(); }};
    uimanager->ShowLoading(true);
  }
  namespace fs = std::filesystem;
  const fs::path root = gameInfo->storeRootFile;
  bool ok = PrepareProjectFolderFor(projectFileName);

  // The table is built in memory and written whole once every page is stored, beside the old
  // one and renamed over it: a failed save never destroys the previous table.
  ProjectTable table;
  table.layerCount = int32_t(currentPage->layers.size());
  for (int i = 0; ok && i < int(PageList.size()); ++i) {
    if (!PageList[i]->isEmpty) {
      bool stored = false;
      co_await StorePageAndWait(i, &stored);
      if (!stored) ok = false;
    }
    if (!ok) break;
    PageObj& page = *PageList[i];
    PageRecord rec{page.picName, {}};
    for (auto& l : page.layers) rec.layerPicNames.push_back(l.picName);
    rec.layerPicNames.resize(size_t(table.layerCount));
    table.pages.push_back(std::move(rec));
  }
  if (ok) {
    auto bytes = WriteProjectTable(table);
    ok = !engine::WriteFileAtomic(root / projectFileName / "projectInfo.data", bytes);
  }
  if (ok) {
    RegisterStatus st = RegisterProject(root, projectFileName);
    ok = st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
  }
  if (uimanager) uimanager->ShowLoading(false);
  if (ok)
    ShowTip(kSaveDoneTip);
  else
    ShowTip(kSaveFailedTip);
  ShowPage();
  save_firstIn = true;
  gameState.state = State::stop;
}

bool Painter::PrepareProjectFolderFor(const std::string& folder) {
  if (!IsPlainFileName(folder)) return false;
  std::filesystem::path dir = std::filesystem::path(gameInfo->storeRootFile) / folder;
  return !engine::CreateDirectories(dir);
}

void Painter::LoadSaveFile(const std::string& filename, int mainVersion, int subVersion,
                           int releaseNum) {
  (void)mainVersion, (void)subVersion;  // only the release decides how a project opens
  if (!IsPlainFileName(filename)) {
    ShowTip(kBadNameTip);
    return;
  }
  std::string previousName = projectFileName;
  PrepareProjectFolder();
  if (releaseNum == GameInfo::_saveFileReleaseNum) {
    saveProject = std::make_unique<SaveProject105>(*this);
    // A project that cannot be opened leaves the open one as it was, under its own name: its
    // stored pages live in its own folder.
    if (!LoadSaveFile105(filename)) projectFileName = previousName;
    return;
  }
  if (uimanager) {
    uimanager->ShowMsgBox(
        kOldReleaseQuestion, [this](const std::any&) { ShowTip(kNoConversionTip); }, std::any{},
        nullptr, std::any{});
  }
}

bool Painter::LoadSaveFile105(const std::string& filename) {
  namespace fs = std::filesystem;
  std::string previousName = projectFileName;
  fs::path tablePath = fs::path(gameInfo->storeRootFile) / filename / "projectInfo.data";
  std::error_code ec;
  if (!IsPlainFileName(filename) || !fs::exists(tablePath, ec)) {
    ShowTip(kDamagedTip);
    return false;
  }
  projectFileName = filename;
  std::vector<uint8_t> bytes;
  TableReadResult read;
  if (engine::ReadWholeFile(tablePath, bytes, 64u << 20))
    read.error = TableError::kTruncated;
  else
    read = ReadProjectTable(bytes);
  if (read.table.pages.empty()) {
    // Nothing readable: keep what is open, and keep saving it where it was.
    projectFileName = previousName;
    ShowTip(kDamagedTip);
    return false;
  }
  ClearAllPages();
  pictureNames.Clear();
  for (const PageRecord& rec : read.table.pages) {
    pictureNames.Add(rec.picName);
    for (auto& n : rec.layerPicNames) pictureNames.Add(n);
  }
  PageContext ctx = pageContext();
  for (const PageRecord& rec : read.table.pages) {
    auto page = std::make_unique<PageObj>(ctx);
    currentPage = page.get();
    page->SetUpdate(false, -1);
    page->isEmpty = true;
    page->currLayerId = currentLayerId;
    page->picName = rec.picName;
    // A layer the table does not name keeps its fresh name: it has no files and reads empty.
    for (size_t k = 0; k < page->layers.size() && k < rec.layerPicNames.size(); ++k)
      page->layers[k].picName = rec.layerPicNames[k];
    page->container()->SetActive(false);
    PageList.push_back(std::move(page));
  }
  cur_p = int(PageList.size()) - 1;
  if (!read.ok() && read.error != TableError::kTrailingBytes) ShowTip(kPartlyDamagedTip);
  ShowPage();
  if (uimanager) uimanager->HideWindow("Win_Open");
  return true;
}

void Painter::RegisterProjectOperations() {
  RegisterOperation("OnBtnSaveClick", [this] { OnBtnSaveClick(); });
  RegisterOperation("LoadSaveFile", [this](const engine::Args& a) {
    LoadSaveFile(engine::ArgString(a, 0), engine::ArgInt(a, 1, 1), engine::ArgInt(a, 2, 0),
                 engine::ArgInt(a, 3, GameInfo::_saveFileReleaseNum));
  });
}

}  // namespace pomelu
