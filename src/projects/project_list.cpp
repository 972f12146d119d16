// The list of saved projects: the open button fills the open window from the list file, and
// deleting a project removes its folder and its list entries. See project_io.h. Main thread only.
#include <algorithm>

#include "engine/engine.h"
#include "engine/platform/log.h"
#include "format/project_files.h"
#include "format/save_file_list.h"
#include "format/utility.h"
#include "model/localization.h"
#include "projects/page_store.h"
#include "projects/project_io.h"

namespace pomelu::projects {
namespace fs = std::filesystem;

namespace {

void Tip(EditorContext& ctx, const std::string& text) {
  engine::Log("%s", text.c_str());
  ctx.notices->ShowTip(text);
}

}  // namespace

void ProjectIo::OnBtnOpenClick() {
  store_.FinishWrites();  // the thumbnail of the open project may be on its way
  const fs::path root = ctx_.gameInfo ? fs::path(ctx_.gameInfo->storeRootFile) : fs::path();
  ListReadResult list = ReadSaveFileList(root / kSaveFileListFileName);
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // The file stays as it is: the next save keeps a copy of it before writing a new list.
    engine::Log("the project list cannot be read: %s", list.error.c_str());
    Tip(ctx_, Localized(ctx_.engine(), "projectListUnreadable", "The project list cannot be read"));
    return;
  }
  // Without a list there is nothing to show; an empty list shows the window empty.
  if (list.status == ListStatus::kMissing) return;
  if (!ctx_.notices->ShowProjectList(root, list.list.fileList))
    engine::Log("there is no open window in this scene");
}

bool ProjectIo::DeleteSaveFile(const std::string& filename) {
  store_.FinishWrites();
  if (!ctx_.gameInfo || ctx_.gameInfo->storeRootFile.empty()) return false;
  const fs::path root = ctx_.gameInfo->storeRootFile;
  // The name comes from the list file: anything but one plain name could reach outside the
  // storage root (or be the root itself), so it is refused before anything is read or removed.
  if (!IsPlainFileName(filename)) {
    Tip(ctx_, Localized(ctx_.engine(), "deleteInvalidName",
                        "Cannot delete: the project name is not valid"));
    return false;
  }
  const fs::path listPath = root / kSaveFileListFileName;
  ListReadResult list = ReadSaveFileList(listPath);
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // Writing a list now would drop every other project from it.
    engine::Log("the project list cannot be read: %s", list.error.c_str());
    Tip(ctx_, Localized(ctx_.engine(), "deleteListUnreadable",
                        "Cannot delete: the project list cannot be read"));
    return false;
  }

  // Only a real folder goes; a file of that name (an early release's project) stays, and a link
  // is never followed.
  std::error_code ec;
  const fs::path folder = root / filename;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) {
    if ((ec = Utility::DeleteFolder(folder))) {
      // The entries stay so that the project can still be found and deleted again.
      engine::Log("cannot delete \"%s\": %s", folder.c_str(), ec.message().c_str());
      Tip(ctx_, Localized(ctx_.engine(), "deleteFolderFailed",
                          "Delete failed: the project folder could not be removed"));
      return false;
    }
  }

  SaveFile updated = std::move(list.list);  // empty when there was no list
  std::erase_if(updated.fileList, [&](const FileInfo& f) { return f.fileName == filename; });
  if ((ec = WriteSaveFileList(listPath, updated))) {
    engine::Log("cannot write \"%s\": %s", listPath.c_str(), ec.message().c_str());
    Tip(ctx_, Localized(ctx_.engine(), "deleteListNotUpdated",
                        "The project was deleted, but the project list could not be updated"));
  }
  return true;
}

}  // namespace pomelu::projects
