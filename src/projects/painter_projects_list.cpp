// The list of saved projects as Painter's operations: the open button fills the open window
// from the list file, and deleting a project removes its folder and its list entries. Names read
// from the list become paths only when they are plain file names, so no entry can make a
// deletion reach outside the storage root.
//
// Threads: main thread only.
#include <algorithm>
#include <iostream>

#include "editor/painter.h"
#include "engine/engine.h"
#include "format/save_file_list.h"
#include "format/utility.h"
#include "ui/localization.h"
#include "ui/open_window.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {

// Tips of the project list that the text tables carry no key for: Chinese on a Chinese system,
// English otherwise, as the tables choose their language.
struct Tips {
  bool chinese;
  explicit Tips(const engine::Engine& e)
      : chinese(LocalizationManager::GetInstance(e).language == LocalizationManager::chinese) {}
  std::string operator()(const char* zh, const char* en) const { return chinese ? zh : en; }
};

void Tip(Painter& p, const std::string& text) {
  std::clog << "pomelu: " << text << "\n";
  if (p.uimanager) p.uimanager->ShowMsg(text);
}

}  // namespace

void Painter::OnBtnOpenClick() {
  const fs::path root = gameInfo ? fs::path(gameInfo->storeRootFile) : fs::path();
  const Tips tr(engine());
  ListReadResult list = ReadSaveFileList(root / kSaveFileListFileName);
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // The file stays as it is: the next save keeps a copy of it before writing a new list.
    std::clog << "pomelu: the project list cannot be read: " << list.error << "\n";
    Tip(*this, tr("作品列表无法读取", "The project list cannot be read"));
    return;
  }
  if (list.status == ListStatus::kMissing || list.list.fileList.empty()) {
    Tip(*this, LocalizationManager::GetInstance(engine())
                   .GetValue("noSavedProject")
                   .value_or(tr("还没有保存的作品", "No saved projects yet")));
    return;
  }
  auto* win = Win_open ? Win_open->GetComponent<WinOpen>() : nullptr;
  if (!win) {
    std::clog << "pomelu: there is no open window in this scene\n";
    return;
  }
  win->storeRoot = root;
  win->ClearItem();
  for (const FileInfo& entry : list.list.fileList) win->AddItem(entry);
  if (uimanager) uimanager->ShowWindow("Win_Open");
}

bool Painter::DeleteSaveFile(const std::string& filename) {
  const Tips tr(engine());
  if (!gameInfo || gameInfo->storeRootFile.empty()) return false;
  const fs::path root = gameInfo->storeRootFile;
  // The name comes from the list file: anything but one plain name could reach outside the
  // storage root (or be the root itself), so it is refused before anything is read or removed.
  if (!IsPlainFileName(filename)) {
    Tip(*this, tr("无法删除：作品名称无效", "Cannot delete: the project name is not valid"));
    return false;
  }
  const fs::path listPath = root / kSaveFileListFileName;
  ListReadResult list = ReadSaveFileList(listPath);
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // Writing a list now would drop every other project from it.
    std::clog << "pomelu: the project list cannot be read: " << list.error << "\n";
    Tip(*this, tr("无法删除：作品列表无法读取", "Cannot delete: the project list cannot be read"));
    return false;
  }

  // Only a real folder goes; a file of that name (an early release's project) stays, and a link
  // is never followed.
  std::error_code ec;
  const fs::path folder = root / filename;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) {
    if ((ec = Utility::DeleteFolder(folder))) {
      // The entries stay so that the project can still be found and deleted again.
      std::clog << "pomelu: cannot delete " << folder << ": " << ec.message() << "\n";
      Tip(*this, tr("删除失败：无法删除作品文件夹",
                    "Delete failed: the project folder could not be removed"));
      return false;
    }
  }

  SaveFile updated = std::move(list.list);  // empty when there was no list
  std::erase_if(updated.fileList, [&](const FileInfo& f) { return f.fileName == filename; });
  if ((ec = WriteSaveFileList(listPath, updated))) {
    std::clog << "pomelu: cannot write " << listPath << ": " << ec.message() << "\n";
    Tip(*this, tr("作品已删除，但作品列表无法更新",
                  "The project was deleted, but the project list could not be updated"));
  }
  return true;
}

void Painter::RegisterProjectListOperations() {
  RegisterOperation("OnBtnOpenClick", [this] { OnBtnOpenClick(); });
  RegisterOperation("DeleteSaveFile",
                    [this](const engine::Args& a) { DeleteSaveFile(engine::ArgString(a, 0)); });
}

}  // namespace pomelu
