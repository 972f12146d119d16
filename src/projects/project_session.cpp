// The open project's session; see project_session.h. Main thread only (the journal's writer has
// its own thread).
#include "projects/project_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "format/project_files.h"
#include "model/localization.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"
#include "projects/project_io.h"

namespace pomelu::projects {
namespace fs = std::filesystem;

namespace {

// A page with anything drawn on it: a blank page (a fresh one) is no work to lose.
bool DrawnOn(const PageObj& page) {
  return !page.elements.empty() || std::any_of(page.layers.begin(), page.layers.end(),
                                               [](const LayerObj& l) { return l.hasPicture(); });
}

// Whether the process that wrote a journal still runs (another editor on the same storage).
bool Running(int64_t pid) {
  if (pid <= 0 || pid == int64_t(getpid())) return false;
  return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::string Fill(const std::string& text, const std::string& key, const std::string& value) {
  const std::string mark = "{" + key + "}";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + mark.size());
}

// What the user sees as a project's name: its own, or the time stamp of its folder.
std::string Shown(const std::string& name, const std::string& folder) {
  if (!name.empty()) return name;
  return folder.rfind("File", 0) == 0 ? folder.substr(4) : folder;
}

}  // namespace

ProjectSession::ProjectSession(EditorContext& ctx, PageStore& store, PageNavigator& pages,
                               ProjectIo& io)
    : ctx_(ctx), store_(store), pages_(pages), io_(io) {
  store_.onStored = [this] { WriteJournal(); };
  io_.mayLeave = [this](std::function<void()> proceed) { return MayLeave(std::move(proceed)); };
  io_.beforeTableWrite = [this] { writer_.Finish(); };
  io_.saved = [this](const ProjectTable& table) {
    savedTable_ = table;
    recovered_ = false;
    std::vector<std::string> names;
    for (const PageRecord& r : table.pages) names.push_back(r.picName);
    TakeBaseline(true, std::move(names));
    // The folder's own table holds everything now.
    EndJournal();
  };
  io_.opened = [this](const ProjectTable& table) {
    savedTable_ = table;
    recovered_ = false;
    std::vector<std::string> names;
    for (const PageRecord& r : table.pages) names.push_back(r.picName);
    TakeBaseline(true, std::move(names));
  };
}

void ProjectSession::TakeBaseline(bool hasTable, std::vector<std::string> pages, bool fresh) {
  hasTable_ = hasTable;
  fresh_ = fresh;
  discarded_ = false;
  baselinePages_ = std::move(pages);
  baselineName_ = ctx_.projectName;
  baselineStores_ = store_.contentStores;
  unstoredSince_.clear();
}

uint64_t ProjectSession::PageOrder() const {
  uint64_t h = ctx_.PageList.size();
  for (const auto& p : ctx_.PageList) h = h * 1099511628211u + p->id();
  return h;
}

std::vector<std::string> ProjectSession::PageNames() const {
  std::vector<std::string> names;
  for (const auto& p : ctx_.PageList) names.push_back(p->picName);
  return names;
}

bool ProjectSession::HasUnsavedWork() const {
  if (discarded_) return false;
  if (recovered_ || store_.contentStores != baselineStores_) return true;
  if (ctx_.projectName != baselineName_) return true;
  if (ctx_.sound.unsaved) return true;
  for (const auto& p : ctx_.PageList)
    if (!p->isEmpty && p->isUpdate && DrawnOn(*p)) return true;
  const std::vector<std::string> names = PageNames();
  // A fresh project: its one blank page is nothing to keep, more pages are.
  if (fresh_) return names.size() > 1;
  return names != baselinePages_;
}

void ProjectSession::Start() {
  // The storage root is there from the start (start-up, not a frame): the files kept beside the
  // projects (the custom colours) are written into it. A project's own folder waits for its
  // first file.
  if (ctx_.gameInfo) {
    if (auto ec = engine::CreateDirectories(ctx_.gameInfo->storeRootFile))
      engine::Log("cannot make the storage root %s: %s", ctx_.gameInfo->storeRootFile.c_str(),
                  ec.message().c_str());
  }
  store_.ChooseProjectFolderName();
  TakeBaseline(false, PageNames(), true);
  lastInput_ = ctx_.engine().clock().time();
  if (!ctx_.gameInfo) return;
  for (ProjectJournal& j : FindJournals(ctx_.gameInfo->storeRootFile))
    if (!Running(j.pid) && j.folder != ctx_.projectFileName) offers_.push_back(std::move(j));
  OfferNext();
}

void ProjectSession::OfferNext() {
  if (offers_.empty()) return;
  ProjectJournal j = std::move(offers_.front());
  offers_.erase(offers_.begin());
  std::string q = Localized(ctx_.engine(), "recoverProject",
                            "The editor ended without saving \"{name}\" ({pages} pages). Bring "
                            "that work back?");
  q = Fill(Fill(q, "name", Shown(j.table.name, j.folder)), "pages",
           std::to_string(j.table.pages.size()));
  // Each answer asks about the next journal, if any, once its file work is done.
  ctx_.notices->Ask(
      q, [this, j] { ctx_.host->StartCoroutine(Answer(j, true)); },
      [this, j] { ctx_.host->StartCoroutine(Answer(j, false)); });
}

engine::Routine ProjectSession::Answer(ProjectJournal journal, bool bringBack) {
  if (bringBack)
    co_await BringBackOffFrame(std::move(journal));
  else
    co_await SetAsideOffFrame(std::move(journal));
  OfferNext();
}

namespace {

// A page store that the kill stopped half way is completed, unless the folder became a link,
// which is not followed. False for a link. Any thread.
bool TidyForBringingBack(const fs::path& root, const std::string& folder) {
  if (ProjectFolderIsLink(root, folder)) return false;
  TidyProjectFolder(root, folder);
  return true;
}

// Lists a project no save kept under its folder, so that nothing of it is out of reach, and
// moves its journal aside, never over an earlier one. Any thread.
void SetJournalAside(const fs::path& root, const ProjectJournal& journal) {
  std::error_code ec;
  const fs::path table = root / journal.folder / kProjectTableFileName;
  engine::NoteFileAccess(engine::FileOp::kList, table);
  if (!journal.saved && !fs::exists(table, ec) && !journal.table.pages.empty() &&
      !ProjectFolderIsLink(root, journal.folder)) {
    if (!engine::WriteFileAtomic(table, WriteProjectTable(journal.table)))
      RegisterProject(root, journal.folder);
  }
  const std::string base = journal.folder + kJournalAsideSuffix;
  fs::path aside = root / base;
  for (int n = 2; engine::NoteFileAccess(engine::FileOp::kList, aside),
           fs::exists(fs::symlink_status(aside, ec));
       ++n) {
    std::string numbered = base;
    numbered.append("-").append(std::to_string(n));
    aside = root / numbered;
  }
  engine::NoteFileAccess(engine::FileOp::kRename, aside);
  fs::rename(JournalPath(root, journal.folder), aside, ec);
  if (ec)
    engine::Log("cannot set the journal of %s aside: %s", journal.folder.c_str(),
                ec.message().c_str());
}

}  // namespace

void ProjectSession::BringBack(const ProjectJournal& journal) {
  ctx_.host->StartCoroutine(BringBackOffFrame(journal));
}

engine::Routine ProjectSession::BringBackOffFrame(ProjectJournal journal) {
  // The folder is looked at and the pages shown are read beside the frames, behind the loading
  // indicator; the open project stays as it is until the last frame.
  busy_ = true;
  ctx_.notices->ShowLoading(true);
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  const fs::path root = ctx_.gameInfo->storeRootFile;
  bool tidied = false;
  if (!journal.table.pages.empty()) {
    engine::BackgroundJob files("bringing work back");
    files.Start(
        [&tidied, root, folder = journal.folder] { tidied = TidyForBringingBack(root, folder); });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  if (!tidied) {
    ctx_.notices->ShowLoading(false);
    busy_ = false;
    ctx_.notices->ShowTip(
        Localized(ctx_.engine(), "recoverFailed", "The work could not be brought back"));
    co_return;
  }
  co_await io_.ShowTableOffFrame(journal.folder, journal.table);
  ctx_.notices->ShowLoading(false);
  busy_ = false;
  // The work is the open project's now, still to be saved; the journal stays until it is.
  hasTable_ = journal.saved;
  savedTable_ = {};
  TakeBaseline(journal.saved, PageNames());
  recovered_ = true;
  journalFolder_ = journal.folder;
  WriteJournal();
  // The sound the last save kept comes back with the pages.
  if (readFolderSound) readFolderSound(journal.folder);
}

void ProjectSession::SetAside(const ProjectJournal& journal) {
  ctx_.host->StartCoroutine(SetAsideOffFrame(journal));
}

engine::Routine ProjectSession::SetAsideOffFrame(ProjectJournal journal) {
  busy_ = true;
  ctx_.notices->ShowLoading(true);
  // The list is quiet first: a save or a deletion may be writing it.
  co_await engine::WaitUntil{[this] { return io_.save_firstIn && !io_.listBusy(); }};
  const fs::path root = ctx_.gameInfo->storeRootFile;
  engine::BackgroundJob files("setting work aside");
  files.Start([root, &journal] { SetJournalAside(root, journal); });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  ctx_.notices->ShowLoading(false);
  busy_ = false;
}

void ProjectSession::WriteJournal() {
  if (!ctx_.gameInfo || !IsPlainFileName(ctx_.projectFileName) || ctx_.PageList.empty()) return;
  ProjectJournal j;
  j.pid = int64_t(getpid());
  j.folder = ctx_.projectFileName;
  j.entry = MakeCurrentFileInfo(ctx_.projectFileName);
  j.saved = hasTable_;
  j.table.layerCount = int32_t(ctx_.PageList.front()->layers.size());
  j.table.name = ctx_.projectName;
  for (const auto& p : ctx_.PageList) {
    if (!store_.HasFiles(*p)) continue;
    PageRecord rec{p->picName, {}};
    for (const LayerObj& l : p->layers) rec.layerPicNames.push_back(l.picName);
    rec.layerPicNames.resize(size_t(j.table.layerCount));
    j.table.pages.push_back(std::move(rec));
  }
  journaledOrder_ = PageOrder();
  journaledName_ = ctx_.projectName;
  // Nothing in the folder yet: nothing a journal could bring back.
  if (j.table.pages.empty()) return;
  journalFolder_ = j.folder;
  writer_.Write(JournalPath(ctx_.gameInfo->storeRootFile, j.folder), WriteProjectJournal(j));
}

void ProjectSession::EndJournal() {
  if (journalFolder_.empty() || !ctx_.gameInfo) return;
  writer_.Remove(JournalPath(ctx_.gameInfo->storeRootFile, journalFolder_));
  journalFolder_.clear();
}

engine::Routine ProjectSession::DiscardThen(std::function<void()> then) {
  // The folder is quiet before anything of it goes, and it goes beside the frames, behind the
  // loading indicator; what follows the answer (a new project, another one, the quit) comes once
  // it is gone.
  busy_ = true;
  ctx_.notices->ShowLoading(true);
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  EndJournal();
  if (!hasTable_ && ctx_.gameInfo && IsPlainFileName(ctx_.projectFileName)) {
    // No save ever kept this project and no list names its folder: its page files are what
    // was given up.
    const fs::path root = ctx_.gameInfo->storeRootFile;
    engine::BackgroundJob files("discarding a project");
    files.Start([root, folder = ctx_.projectFileName] {
      if (auto ec = DeleteProjectFolder(root, folder))
        engine::Log("cannot remove %s: %s", folder.c_str(), ec.message().c_str());
    });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  ctx_.notices->ShowLoading(false);
  busy_ = false;
  recovered_ = false;
  TakeBaseline(hasTable_, PageNames());
  // What the pages show now was given up: nothing to ask about until another project is open.
  discarded_ = true;
  if (then) then();
}

void ProjectSession::AskLeave(const char* key, const char* fallback, std::function<void()> then) {
  asking_ = true;
  const bool asked = ctx_.notices->AskSaveDiscard(
      Localized(ctx_.engine(), key, fallback),
      [this, then] {
        asking_ = false;
        io_.SaveThen([then](bool ok) {
          if (ok) then();
        });
      },
      [this, then] {
        asking_ = false;
        ctx_.host->StartCoroutine(DiscardThen(then));
      },
      [this] { asking_ = false; });
  if (!asked) {
    // Nobody to ask: the journal keeps the work for the next start.
    asking_ = false;
    then();
  }
}

bool ProjectSession::MayQuit() {
  if (asking_ || busy_) return false;
  if (!HasUnsavedWork()) {
    EndJournal();
    return true;
  }
  AskLeave("quitUnsaved",
           "Your animation has changes that are not saved. Save them before quitting?",
           [this] { ctx_.engine().Quit(); });
  return false;
}

bool ProjectSession::MayLeave(std::function<void()> proceed) {
  if (asking_ || busy_) return false;
  if (!HasUnsavedWork()) {
    EndJournal();
    return true;
  }
  AskLeave("leaveUnsaved",
           "Your animation has changes that are not saved. Save them before it is closed?",
           std::move(proceed));
  return false;
}

void ProjectSession::NewProject() {
  if (busy_ || !MayLeave([this] { NewProject(); })) return;
  ctx_.host->StartCoroutine(StartNewProject());
}

engine::Routine ProjectSession::StartNewProject() {
  // The fresh name is checked against the folders and journals of the storage root beside the
  // frames, behind the loading indicator; the busy state keeps the keys away meanwhile. The open
  // project stays as it is until the name is known.
  busy_ = true;
  ctx_.notices->ShowLoading(true);
  const State stateBefore = ctx_.gameState.state;
  ctx_.states.Change(State::beginSave);
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  const std::string base = store_.FreshFolderName();
  std::string name;
  std::error_code ec;
  {
    const SaveFolder& folders = *store_.saveFolder;
    engine::BackgroundJob files("naming a new project");
    files.Start([&folders, &base, &name, &ec] { ec = folders.ChooseFolderName(base, name); });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  ctx_.notices->ShowLoading(false);
  if (ctx_.gameState.state == State::beginSave) ctx_.states.Change(stateBefore);
  busy_ = false;
  pages_.ClearAllPages();
  ctx_.pictureNames.Clear();
  ctx_.projectName.clear();
  ctx_.sound.Clear();
  // Without a name (the root cannot be looked at), the first page store tries again.
  ctx_.projectFileName = ec ? std::string() : name;
  if (ec)
    engine::Log("cannot name a project folder under %s: %s", ctx_.gameInfo->storeRootFile.c_str(),
                ec.message().c_str());
  else
    engine::Log("project folder %s", ctx_.projectFileName.c_str());
  pages_.StartWithOnePage();
  pages_.UseCurrentPageWindow();
  pages_.ShowPage();
  savedTable_ = {};
  recovered_ = false;
  TakeBaseline(false, PageNames(), true);
  ctx_.notices->CloseAllWindows();
}

bool ProjectSession::Rename(const std::string& name) {
  if (CheckProjectName(name) != NameProblem::kNone) {
    ctx_.notices->ShowTip(Localized(ctx_.engine(), "renameRefused",
                                    "Not renamed: a name is 1 to 64 characters, without / \\ .. "
                                    "or control characters, and does not begin or end with a "
                                    "blank"));
    return false;
  }
  ctx_.projectName = name;
  ctx_.notices->ShowTip(Fill(Localized(ctx_.engine(), "renamed", "Renamed: {name}"), "name", name));
  if (hasTable_ && !savedTable_.pages.empty() && ctx_.gameInfo &&
      IsPlainFileName(ctx_.projectFileName)) {
    // The saved table keeps its pages and takes the name, written off the main thread.
    savedTable_.name = name;
    writer_.Write(
        fs::path(ctx_.gameInfo->storeRootFile) / ctx_.projectFileName / kProjectTableFileName,
        WriteProjectTable(savedTable_));
    baselineName_ = name;
  }
  if (!journalFolder_.empty()) WriteJournal();
  return true;
}

void ProjectSession::Frame() {
  const double now = ctx_.engine().clock().time();
  const engine::Input& in = ctx_.input();
  if (in.touchCount() > 0) lastInput_ = now;
  const State s = ctx_.gameState.state;
  const bool quiet = in.touchCount() == 0 && !ctx_.gesturePage && !ctx_.isSaveingPage &&
                     !ctx_.play_flag && s != State::save && s != State::export_ &&
                     s != State::play && s != State::canvasOp && !store_.writing();
  // Live pages with changes, and since when.
  for (auto it = unstoredSince_.begin(); it != unstoredSince_.end();) {
    const bool still = std::any_of(ctx_.PageList.begin(), ctx_.PageList.end(), [&](const auto& p) {
      return p->id() == it->first && !p->isEmpty && p->isUpdate;
    });
    it = still ? std::next(it) : unstoredSince_.erase(it);
  }
  for (int i = 0; i < int(ctx_.PageList.size()); ++i) {
    const PageObj& p = *ctx_.PageList[size_t(i)];
    if (p.isEmpty || !p.isUpdate || !DrawnOn(p)) continue;
    const double since = unstoredSince_.try_emplace(p.id(), now).first->second;
    if (!quiet) continue;
    if (now - lastInput_ >= kIdleStoreSeconds || now - since >= kLongestUnstoredSeconds) {
      // One page a frame; the journal follows its commit.
      if (store_.CheckpointPage(i)) unstoredSince_.erase(p.id());
      return;
    }
  }
  // Pages moved, inserted or deleted since the journal was written: it follows once idle.
  if (quiet && !journalFolder_.empty() && now - lastInput_ >= kIdleStoreSeconds &&
      (journaledOrder_ != PageOrder() || journaledName_ != ctx_.projectName))
    WriteJournal();
}

}  // namespace pomelu::projects
