// The open project's session: whether it holds work that no save has kept, the question what to
// do with that work before the editor quits or another project takes its place (save, discard,
// cancel), the journal that lets the next start bring the work back after a kill or a power
// loss, the stores of live pages that keep that journal close to what the screen shows, a new
// project and the project's name.
//
// The journal (format/project_journal.h) is rewritten after every page store, on a thread of
// its own: the main thread only hands the few KB over. It lists the pages whose pictures are in
// the folder, so a start after a kill brings back every stored page and the live pages as they
// were last stored; the live pages are stored (kept live and editable) once the user has been
// idle for kIdleStoreSeconds, or between strokes once their changes are kLongestUnstoredSeconds
// old. A quit or a save ends the journal; a discarded project that no save ever kept goes with
// its folder.
//
// Threads: main thread; the journal's writing thread inside, and the threads of the file work of
// its answers (engine::BackgroundJob), joined by the routines that started them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/latest_file_writer.h"
#include "engine/time/routine.h"
#include "format/project_journal.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore;
class PageNavigator;
class ProjectIo;

class ProjectSession {
 public:
  static constexpr double kIdleStoreSeconds = 10;
  static constexpr double kLongestUnstoredSeconds = 30;

  ProjectSession(EditorContext& ctx, PageStore& store, PageNavigator& pages, ProjectIo& io);
  ProjectSession(const ProjectSession&) = delete;
  ProjectSession& operator=(const ProjectSession&) = delete;

  // Start-up: names the fresh project (no folder yet) and offers to bring back the work of every
  // journal a run that did not end left in the storage root, one question after another.
  void Start();
  // Once a frame: the idle stores of live pages.
  void Frame();

  // Whether the open project holds work that its last save (or its opening) does not.
  bool HasUnsavedWork() const;
  // Before the editor quits (the engine's quit guard): true to quit now; false when it asked the
  // user and quits itself once the user has said save (and the save succeeded) or discard.
  bool MayQuit();
  // Before the open project is left: true to go on now; false when it asked and calls `proceed`
  // once the user has said save (and the save succeeded) or discard.
  bool MayLeave(std::function<void()> proceed);

  // The menu's new project: after the same question, an empty project of one page under a fresh
  // folder name (looked for beside the frames: the project shows in the next frame).
  void NewProject();
  // Names the open project. A name that is no plain file name of a sane length is refused with a
  // tip; false then. A project that was saved keeps the name in its table at once.
  bool Rename(const std::string& name);

  // The work of `journal` becomes the open project (OK of the start's question). Its folder is
  // looked at and its shown pages read beside the frames, behind the loading indicator.
  void BringBack(const ProjectJournal& journal);
  // After BringBack: reads the sound the folder `folder` holds (the façade fills it in).
  std::function<void(const std::string& folder)> readFolderSound;
  // The journal is renamed aside, never offered again; a project no save had kept gets its
  // table and list entry from it, so that the open window lists it (cancel of the question).
  // The files are worked on beside the frames, behind the loading indicator.
  void SetAside(const ProjectJournal& journal);
  // A bringing back, a setting aside, a discard or a new project is under way.
  bool busy() const { return busy_; }

 private:
  // The state the question "unsaved?" compares with: now (after a save, an open, a discard).
  // `fresh`: a project just started, whose one blank page is nothing to keep.
  void TakeBaseline(bool hasTable, std::vector<std::string> pages, bool fresh = false);
  std::vector<std::string> PageNames() const;
  // The pages and their order, as one number (a frame compares it cheaply).
  uint64_t PageOrder() const;
  // Rewrites the journal from the pages whose pictures are in the folder.
  void WriteJournal();
  // The journal goes (the work is kept by a save, or given up).
  void EndJournal();
  // Gives up the unsaved work: the journal goes, and so does the folder of a project no save
  // kept (beside the frames). Then the state is as saved, and `then` follows.
  engine::Routine DiscardThen(std::function<void()> then);
  engine::Routine StartNewProject();
  engine::Routine BringBackOffFrame(ProjectJournal journal);
  engine::Routine SetAsideOffFrame(ProjectJournal journal);
  // One answer to the start's question, then the next question.
  engine::Routine Answer(ProjectJournal journal, bool bringBack);
  void AskLeave(const char* key, const char* fallback, std::function<void()> then);
  void OfferNext();

  EditorContext& ctx_;
  PageStore& store_;
  PageNavigator& pages_;
  ProjectIo& io_;

  // The baseline.
  bool hasTable_ = false;  // the folder's table holds the project (it was saved or opened)
  ProjectTable savedTable_;
  std::vector<std::string> baselinePages_;
  std::string baselineName_;
  int baselineStores_ = 0;
  bool recovered_ = false;  // brought back from a journal, not saved since
  bool fresh_ = true;
  bool discarded_ = false;  // the user gave the work up; it is about to be left

  bool asking_ = false;
  bool busy_ = false;                   // file work of the session's own is under way
  std::vector<ProjectJournal> offers_;  // journals still to offer at start
  std::string journalFolder_;           // the folder whose journal is on storage, if any
  uint64_t journaledOrder_ = 0;         // PageOrder() when the journal was last written
  std::string journaledName_;
  double lastInput_ = 0;
  std::map<uint64_t, double> unstoredSince_;  // live pages with changes, by id
  engine::LatestFileWriter writer_{"project journal"};
};

}  // namespace pomelu::projects
