// Saving and opening projects; see project_io.h. Main thread, and the threads of a save's and
// an opening's file work (engine::BackgroundJob), joined by the routine that started them.
#include "projects/project_io.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/file_access.h"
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
constexpr const char* kSoundUnreadTip = "soundOpenFailed";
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
  const std::string folder = ctx_.projectFileName;
  // The folder's files are looked at and written by a thread of the save's own, the frames going
  // on meanwhile: the main thread never waits for the disk. Declared before the job, so that the
  // job's thread is joined before they go.
  bool linked = false, ok = false;
  std::string keptList;
  uint64_t soundChanges = 0;  // the sound as the save wrote it
  engine::BackgroundJob files("saving the project");
  // Page writes still under way finish first: leftovers are looked for in a quiet folder. A
  // project being deleted is gone from the list before this save rewrites it.
  co_await engine::WaitUntil{[this] { return !store_.writing() && !deleting_; }};
  store_.FinishWrites();
  files.Start([&linked, &ok, root, folder] {
    // A folder that became a link would take every picture of the project outside the root.
    linked = ProjectFolderIsLink(root, folder);
    ok = !linked && IsPlainFileName(folder) && !engine::CreateDirectories(root / folder);
    if (ok) TidyProjectFolder(root, folder);
  });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();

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
  // Pages kept in memory after failed writes are written now: the table names their pictures.
  if (ok) {
    bool keptWritten = false;
    co_await store_.WriteKeptPages(&keptWritten);
    ok = keptWritten;
  }
  if (ok) {
    // A table of the same folder still on its way (a rename's) lands first, never over this one.
    if (beforeTableWrite) beforeTableWrite();
    // The pictures of pages no longer in the project (an insert or a duplicate undone, a page
    // deleted) go; a page that undo or redo can bring back is kept whole in memory and written
    // again then, or, stored, keeps its files.
    std::set<std::string> keep = pages_.KeepHeldPages();
    for (const PageRecord& rec : table.pages) {
      keep.insert(rec.picName);
      keep.insert(rec.layerPicNames.begin(), rec.layerPicNames.end());
    }
    // The sound's files are written only when they differ from the project's sound: a
    // sound.track that did not decode at the opening stays as it was.
    const bool soundUnsaved = ctx_.sound.unsaved;
    soundChanges = ctx_.sound.changes;
    files.Start(
        [&ok, &keptList, root, folder, keep = std::move(keep), bytes = WriteProjectTable(table),
         soundUnsaved, sound = SoundFilesOf(ctx_.sound)] {
          ok = !engine::WriteFileAtomic(root / folder / "projectInfo.data", bytes);
          if (!ok) return;
          if (soundUnsaved && !WriteSoundFiles(root / folder, sound)) {
            ok = false;
            return;
          }
          RemovePicturesNotIn(root / folder, keep);
          RegisterStatus st = RegisterProject(root, folder, &keptList);
          ok = st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
        });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  ctx_.notices->ShowLoading(false);
  // The folder holds the sound now, unless it changed while the save ran.
  if (ok && ctx_.sound.changes == soundChanges) {
    ctx_.sound.unsaved = false;
    ctx_.sound.unsavedTrack.reset();
  }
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
  if (opening_) return;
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
    ctx_.host->StartCoroutine(OpenProject(filename));
    return;
  }
  // The fresh folder of a conversion is taken only once the user has said yes: cancelling
  // leaves the open project under its own name and folder.
  ctx_.notices->Ask(
      TextOf(ctx_.engine(), kOldReleaseQuestion),
      [this, filename, releaseNum] { old.LoadOldFile(filename, releaseNum); }, nullptr);
}

// What opening finds in the project's folder: read on any thread.
struct ProjectIo::Found {
  bool plain = false, linked = false, hasTable = false;
  TableReadResult read;
  SoundFilesRead sound;
};

namespace {

// Looks at the folder root/filename, completes a store that a crash or a kill stopped half way
// (so that every picture reads whole), removes what crashed runs left beside the files, and
// reads the table. Any thread.
void FindProject(const std::filesystem::path& root, const std::string& filename,
                 ProjectIo::Found& f) {
  namespace fs = std::filesystem;
  if (!(f.plain = IsPlainFileName(filename))) return;
  if ((f.linked = ProjectFolderIsLink(root, filename))) return;
  const fs::path tablePath = root / filename / kProjectTableFileName;
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, tablePath);
  if (!(f.hasTable = fs::exists(tablePath, ec))) return;
  TidyProjectFolder(root, filename);
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(tablePath, bytes, 64u << 20))
    f.read.error = TableError::kTruncated;
  else
    f.read = ReadProjectTable(bytes);
  f.sound = ReadSoundFiles(root / filename);
}

// Adds the picture names of pages [from, to) of `table` to `names`.
void AddNames(const ProjectTable& table, size_t from, size_t to, PictureNames& names) {
  for (size_t i = from; i < to; ++i) {
    const PageRecord& rec = table.pages[i];
    names.Add(rec.picName);
    for (auto& n : rec.layerPicNames) names.Add(n);
  }
}

// Pages [from, to) of `table` as stored pages, once every name of the table is in `names`:
// every page starts stored, with no scene objects until the page window loads it.
void MakeStoredPages(const ProjectTable& table, size_t from, size_t to, int currentLayerId,
                     PictureNames& names, std::vector<std::unique_ptr<PageObj>>& pages) {
  for (size_t i = from; i < to; ++i) {
    const PageRecord& rec = table.pages[i];
    auto page = PageObj::Stored(rec.picName, rec.layerPicNames);
    // A layer the table does not name gets a fresh name: it has no files and reads empty.
    for (size_t k = rec.layerPicNames.size(); k < page->layers.size(); ++k)
      page->layers[k].picName = names.Claim('l', -1);
    page->currLayerId = currentLayerId;
    pages.push_back(std::move(page));
  }
}
}  // namespace

bool ProjectIo::Openable(const Found& found) {
  if (!found.plain || (found.hasTable && found.read.table.pages.empty()) ||
      (!found.linked && !found.hasTable)) {
    // Nothing readable: keep what is open, and keep saving it where it was.
    ShowTipOf(kDamagedTip);
    return false;
  }
  if (found.linked) {
    ShowTipOf(kLinkOpenTip);
    return false;
  }
  return true;
}

void ProjectIo::ShowPages(const std::string& filename, const std::string& name,
                          std::vector<std::unique_ptr<PageObj>> pages, PictureNames names,
                          Leftovers* left) {
  ctx_.projectFileName = filename;
  ctx_.projectName = name;
  // Another project: the sound of the one open goes with its pages.
  ctx_.sound.Clear();
  pages_.ClearAllPages(left ? &left->pages : nullptr);
  if (left) std::swap(left->names, ctx_.pictureNames);
  ctx_.pictureNames = std::move(names);
  ctx_.PageList = std::move(pages);
  ctx_.currentPage = ctx_.PageList.back().get();
  ctx_.cur_p = int(ctx_.PageList.size()) - 1;
  pages_.UseCurrentPageWindow();
  pages_.ShowPage();
}

void ProjectIo::ShowTable(const std::string& filename, const ProjectTable& table) {
  PictureNames names;
  AddNames(table, 0, table.pages.size(), names);
  std::vector<std::unique_ptr<PageObj>> pages;
  pages.reserve(table.pages.size());
  MakeStoredPages(table, 0, table.pages.size(), ctx_.currentLayerId, names, pages);
  ShowPages(filename, table.name, std::move(pages), std::move(names));
}

engine::Routine ProjectIo::ShowTableOffFrame(std::string filename, ProjectTable table) {
  if (table.pages.empty()) co_return;
  PictureNames names;
  AddNames(table, 0, table.pages.size(), names);
  std::vector<std::unique_ptr<PageObj>> pages;
  pages.reserve(table.pages.size());
  MakeStoredPages(table, 0, table.pages.size(), ctx_.currentLayerId, names, pages);
  const int n = int(pages.size());
  std::vector<std::pair<PageObj*, int>> shown = {{pages[n - 1].get(), n - 1}};
  if (n >= 2) shown.push_back({pages[n - 2].get(), n - 2});
  co_await store_.LoadPagesOffFrame(std::move(shown), filename);
  ShowPages(filename, table.name, std::move(pages), std::move(names));
}

void ProjectIo::TakeOpenedPages(const std::string& filename, const Found& found,
                                std::vector<std::unique_ptr<PageObj>> pages, PictureNames names,
                                Leftovers* left) {
  ShowPages(filename, found.read.table.name, std::move(pages), std::move(names), left);
  ctx_.sound.clip = found.sound.clip;
  ctx_.sound.info = found.sound.info;
  ++ctx_.sound.changes;
  if (!found.read.ok() && found.read.error != TableError::kTrailingBytes)
    ShowTipOf(kPartlyDamagedTip);
  else if (found.sound.present && !found.sound.clip)
    ShowTipOf(kSoundUnreadTip);
  ctx_.notices->HideWindow("Win_Open");
  if (opened) opened(found.read.table);
}

bool ProjectIo::LoadSaveFile105(const std::string& filename) {
  Found found;
  FindProject(ctx_.gameInfo->storeRootFile, filename, found);
  if (!Openable(found)) return false;
  const ProjectTable& table = found.read.table;
  PictureNames names;
  AddNames(table, 0, table.pages.size(), names);
  std::vector<std::unique_ptr<PageObj>> pages;
  pages.reserve(table.pages.size());
  MakeStoredPages(table, 0, table.pages.size(), ctx_.currentLayerId, names, pages);
  pages_.UseCurrentPageWindow();
  TakeOpenedPages(filename, found, std::move(pages), std::move(names));
  return true;
}

engine::Routine ProjectIo::OpenProject(std::string filename) {
  opening_ = true;
  ctx_.notices->ShowLoading(true);
  // Page writes under way finish first, frame by frame: the folders are looked at quietly.
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  // What the project's folder holds, on a thread of its own. No fresh folder is made: an open
  // leaves no empty folder behind, and a project that cannot be opened leaves the open one as it
  // was, under its own name. Declared before the job, so that its thread is joined before it goes.
  const std::filesystem::path root = ctx_.gameInfo->storeRootFile;
  Found found;
  engine::BackgroundJob files("opening a project");
  files.Start([&found, root, filename] { FindProject(root, filename, found); });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  const std::string previousName = ctx_.projectFileName;
  pages_.UseCurrentPageWindow();
  if (!Openable(found)) {
    // A project that cannot be opened leaves the open one as it was, under its own name: its
    // stored pages live in its own folder.
    ctx_.projectFileName = previousName;
  } else {
    // The pages are made a share a frame, out of sight: the open project stays as it is until
    // the last share.
    const ProjectTable& table = found.read.table;
    const size_t n = table.pages.size();
    PictureNames names;
    for (size_t i = 0; i < n; i += size_t(pagesPerFrame)) {
      AddNames(table, i, std::min(n, i + size_t(pagesPerFrame)), names);
      if (i + size_t(pagesPerFrame) < n) co_await engine::NextFrame{};
    }
    std::vector<std::unique_ptr<PageObj>> pages;
    pages.reserve(n);
    for (size_t i = 0; i < n; i += size_t(pagesPerFrame)) {
      co_await engine::NextFrame{};
      MakeStoredPages(table, i, std::min(n, i + size_t(pagesPerFrame)), ctx_.currentLayerId, names,
                      pages);
    }
    // The two pages the page window shows are read while the frames go on, so that the frame
    // that shows the project does not wait for their files.
    std::vector<std::pair<PageObj*, int>> shown = {{pages[n - 1].get(), int(n) - 1}};
    if (n >= 2) shown.push_back({pages[n - 2].get(), int(n) - 2});
    co_await store_.LoadPagesOffFrame(std::move(shown), filename);
    // The project opened in place of is let go of over the next frames, as the pages came: at
    // 10,000 pages, freeing its pages and names took milliseconds of the frame that shows the
    // opened one, which draws the whole screen anew.
    Leftovers left;
    TakeOpenedPages(filename, found, std::move(pages), std::move(names), &left);
    ctx_.host->StartCoroutine(LetGo(std::move(left)));
  }
  ctx_.notices->ShowLoading(false);
  opening_ = false;
}

engine::Routine ProjectIo::LetGo(Leftovers left) {
  ++lettingGo_;
  const size_t share = size_t(std::max(pagesPerFrame, 1));
  // A page carries a picture name per layer and one of its own.
  const size_t namesShare = share * (PageObj::kLayerCount + 1);
  for (bool namesLeft = true; namesLeft || !left.pages.empty();) {
    co_await engine::NextFrame{};
    left.pages.erase(left.pages.end() - std::ptrdiff_t(std::min(left.pages.size(), share)),
                     left.pages.end());
    namesLeft = !left.names.Forget(namesShare);
  }
  --lettingGo_;
}

}  // namespace pomelu::projects
