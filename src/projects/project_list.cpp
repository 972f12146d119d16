// The list of saved projects: the open button fills the open window from the list file, and
// deleting a project removes its folder and its list entries. See project_io.h. Main thread, and
// the threads of the list's file work (engine::BackgroundJob), joined by the routine that started
// them.
#include <algorithm>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "engine/platform/png.h"
#include "format/project_files.h"
#include "format/project_table.h"
#include "format/save_file_list.h"
#include "format/utility.h"
#include "model/localization.h"
#include "projects/page_store.h"
#include "projects/project_io.h"

namespace pomelu::projects {
namespace fs = std::filesystem;

namespace {

// A thumbnail is 150 × 75; anything far larger is not one of ours and is not decoded.
constexpr size_t kMaxThumbnailFileBytes = size_t{16} << 20;
constexpr uint64_t kMaxThumbnailPixels = uint64_t{1} << 22;

void Tip(EditorContext& ctx, const std::string& text) {
  engine::Log("%s", text.c_str());
  ctx.notices->ShowTip(text);
}

}  // namespace

void ProjectIo::OnBtnOpenClick() {
  if (listing_) return;
  ctx_.host->StartCoroutine(ListProjects());
}

engine::Routine ProjectIo::ListProjects() {
  listing_ = true;
  ctx_.notices->ShowLoading(true);
  // The thumbnail of the open project may be on its way: it is in place before it is read.
  co_await engine::WaitUntil{[this] { return !store_.writing() && !deleting_; }};
  store_.FinishWrites();
  const fs::path root = ctx_.gameInfo ? fs::path(ctx_.gameInfo->storeRootFile) : fs::path();
  // Declared before the job, so that its thread is joined before they go.
  ListReadResult list;
  std::vector<ProjectRow> rows;
  engine::BackgroundJob files("reading the project list");
  files.Start([&list, &rows, root] {
    list = ReadSaveFileList(root / kSaveFileListFileName);
    if (list.status != ListStatus::kOk) return;
    rows.reserve(list.list.fileList.size());
    for (const FileInfo& entry : list.list.fileList) rows.push_back(ReadProjectRow(root, entry));
  });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  ctx_.notices->ShowLoading(false);
  listing_ = false;
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // The file stays as it is: the next save keeps a copy of it before writing a new list.
    engine::Log("the project list cannot be read: %s", list.error.c_str());
    Tip(ctx_, Localized(ctx_.engine(), "projectListUnreadable", "The project list cannot be read"));
    co_return;
  }
  // Without a list there is nothing to show; an empty list shows the window empty.
  if (list.status == ListStatus::kMissing) co_return;
  if (!ctx_.notices->ShowProjectList(std::move(rows)))
    engine::Log("there is no open window in this scene");
}

bool ProjectIo::DeleteSaveFile(const std::string& filename, std::function<void(bool)> done) {
  if (!ctx_.gameInfo || ctx_.gameInfo->storeRootFile.empty() || deleting_) return false;
  // The name comes from the list file: anything but one plain name could reach outside the
  // storage root (or be the root itself), so it is refused before anything is read or removed.
  if (!IsPlainFileName(filename)) {
    Tip(ctx_, Localized(ctx_.engine(), "deleteInvalidName",
                        "Cannot delete: the project name is not valid"));
    return false;
  }
  ctx_.host->StartCoroutine(DeleteProject(filename, std::move(done)));
  return true;
}

namespace {

enum class Deleted { kYes, kListUnreadable, kFolderKept, kListNotUpdated };

// Removes the folder root/filename and its list entries. Any thread.
Deleted DeleteProjectFiles(const fs::path& root, const std::string& filename) {
  const fs::path listPath = root / kSaveFileListFileName;
  ListReadResult list = ReadSaveFileList(listPath);
  if (list.status == ListStatus::kCorrupt || list.status == ListStatus::kIoError) {
    // Writing a list now would drop every other project from it.
    engine::Log("the project list cannot be read: %s", list.error.c_str());
    return Deleted::kListUnreadable;
  }
  // Only a real folder goes; a file of that name (an early release's project) stays, and a link
  // is never followed.
  std::error_code ec;
  const fs::path folder = root / filename;
  engine::NoteFileAccess(engine::FileOp::kList, folder);
  if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) {
    if ((ec = Utility::DeleteFolder(folder))) {
      // The entries stay so that the project can still be found and deleted again.
      engine::Log("cannot delete \"%s\": %s", folder.c_str(), ec.message().c_str());
      return Deleted::kFolderKept;
    }
  }
  SaveFile updated = std::move(list.list);  // empty when there was no list
  std::erase_if(updated.fileList, [&](const FileInfo& f) { return f.fileName == filename; });
  if ((ec = WriteSaveFileList(listPath, updated))) {
    engine::Log("cannot write \"%s\": %s", listPath.c_str(), ec.message().c_str());
    return Deleted::kListNotUpdated;
  }
  return Deleted::kYes;
}

}  // namespace

engine::Routine ProjectIo::DeleteProject(std::string filename, std::function<void(bool)> done) {
  deleting_ = true;
  ctx_.notices->ShowLoading(true);
  // The folder and the list are quiet first: no page write, save or listing works on them.
  co_await engine::WaitUntil{[this] { return !store_.writing() && save_firstIn && !listing_; }};
  store_.FinishWrites();
  const fs::path root = ctx_.gameInfo->storeRootFile;
  Deleted result = Deleted::kYes;
  engine::BackgroundJob files("deleting a project");
  files.Start([&result, root, filename] { result = DeleteProjectFiles(root, filename); });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  ctx_.notices->ShowLoading(false);
  deleting_ = false;
  switch (result) {
    case Deleted::kYes:
      break;
    case Deleted::kListUnreadable:
      Tip(ctx_, Localized(ctx_.engine(), "deleteListUnreadable",
                          "Cannot delete: the project list cannot be read"));
      break;
    case Deleted::kFolderKept:
      Tip(ctx_, Localized(ctx_.engine(), "deleteFolderFailed",
                          "Delete failed: the project folder could not be removed"));
      break;
    case Deleted::kListNotUpdated:
      Tip(ctx_, Localized(ctx_.engine(), "deleteListNotUpdated",
                          "The project was deleted, but the project list could not be updated"));
      break;
  }
  const bool deleted = result == Deleted::kYes || result == Deleted::kListNotUpdated;
  if (done) done(deleted);
}

ProjectRow ReadProjectRow(const fs::path& root, const FileInfo& entry) {
  ProjectRow row;
  row.entry = entry;
  // Both names come from a file: they become a path only when each is one plain name, so an
  // entry can never make us read outside its project folder.
  if (!IsPlainFileName(entry.fileName)) return row;
  const fs::path folder = root / entry.fileName;
  if (IsPlainFileName(entry.picName)) {
    std::vector<uint8_t> bytes;
    if (!engine::ReadWholeFile(folder / entry.picName, bytes, kMaxThumbnailFileBytes)) {
      row.picture = engine::DecodePng(bytes, kMaxThumbnailPixels);
      if (row.picture && (row.picture->width <= 0 || row.picture->height <= 0)) row.picture.reset();
    }
  }
  const fs::path gif = root / (entry.fileName + ".gif");
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, gif);
  if (fs::is_regular_file(gif, ec)) row.gif = gif;
  row.name = ReadProjectName(folder);
  return row;
}

}  // namespace pomelu::projects
