// Saving the whole project (every page stored, the table file, the list of projects), opening a
// saved one, and the list of saved projects (the open button, deleting a project). Names read
// from files become paths only when they are plain file names, so no entry can make a path leave
// the storage root. Saving is the `save` tool state. Main thread; saving, opening, listing and
// deleting are stepwise routines over frames whose file work runs on threads of their own
// (engine::BackgroundJob), joined by the routine that started them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/time/routine.h"
#include "format/project_table.h"
#include "model/editor_context.h"
#include "model/notices.h"
#include "model/tool_state.h"
#include "projects/old_projects.h"

namespace pomelu::projects {

class PageStore;
class PageNavigator;

// What the open window shows of `entry`: its thumbnail decoded, the name in its table and its
// exported GIF, read from its folder under `root` when its names are plain file names. Any
// thread (the list's reading thread).
ProjectRow ReadProjectRow(const std::filesystem::path& root, const FileInfo& entry);

class ProjectIo : public ToolState {
 public:
  ProjectIo(EditorContext& ctx, PageStore& store, PageNavigator& pages)
      : ctx_(ctx), store_(store), pages_(pages) {}

  void Frame() override { SaveProject(); }

  // The save button: the state becomes `save` unless a play runs.
  void OnBtnSaveClick();
  // A save, then `then(ok)` once it has ended (at once with false when no save can start now).
  void SaveThen(std::function<void(bool ok)> then);
  // The handler of state `save`: starts one save routine at a time.
  void SaveProject();
  // Stores every page, writes "projectInfo.data", registers the project in the list and loads
  // the current and previous pages again; a failure is told in a tip and loses nothing saved
  // before.
  engine::Routine SaveProjectFunc();
  // Opens the saved project `filename` whose list entry gave these versions (the open window
  // reaches it through the confirmation box).
  void LoadSaveFile(const std::string& filename, int mainVersion, int subVersion, int releaseNum);
  // Opens a project of the current release; a damaged table opens what it can. False when
  // nothing could be opened (no table, nothing readable): the open project stays as it was.
  bool LoadSaveFile105(const std::string& filename);
  // Makes `table`'s pages the project, every page stored in the folder `filename` (checked by
  // the caller), and starts the page window on its last page.
  void ShowTable(const std::string& filename, const ProjectTable& table);
  // ShowTable with the two pages the page window shows read while the frames go on: the open
  // project stays as it is until the routine's last frame.
  engine::Routine ShowTableOffFrame(std::string filename, ProjectTable table);

  // Hooks of the project's session (ProjectSession fills them in). `mayLeave(proceed)`: before
  // another project is opened; false when it asked the user first and calls `proceed` itself
  // once the user has answered. `saved` and `opened`: after a save that succeeded (with the
  // table it wrote) and after a project was opened.
  std::function<bool(std::function<void()> proceed)> mayLeave;
  using TableHook = std::function<void(const ProjectTable& table)>;
  TableHook saved;
  TableHook opened;
  // Right before a save writes the table: a table of the same folder still on its way (a
  // rename's) is written first, so that it never lands over the newer one.
  std::function<void()> beforeTableWrite;

  // What the open window's choice of a current project does: LoadSaveFile105 spread over
  // frames, with the loading indicator shown. The folder work and the table are read on a thread
  // of their own, the pages are made pagesPerFrame a frame out of sight, and the open project
  // changes in the last frame, so that no frame waits for the disk nor makes 10,000 pages; the
  // project replaced is let go of as many a frame after that (lettingGo).
  engine::Routine OpenProject(std::string filename);
  // An opening is under way (a second one is refused meanwhile).
  bool opening() const { return opening_; }
  // The project an opening replaced is still being let go of, a share a frame after the frame
  // that shows the opened one (pagesPerFrame of its pages and their picture names a frame).
  bool lettingGo() const { return lettingGo_ > 0; }
  int pagesPerFrame = 2000;

  // The open button: fills the open window from the list of saved projects and shows it (empty
  // for an empty list). Without a list it does nothing; a list that cannot be read is reported
  // in a tip and left as it is, and no window shows. The list, the thumbnails and the names are
  // read on a thread of their own behind the loading indicator; the window shows in the frame
  // after the tap (or once page writes under way are in place).
  void OnBtnOpenClick();
  // Deletes the project folder `filename` under the storage root with everything in it and
  // removes every list entry of that name (the list is rewritten atomically; without a list an
  // empty one is written). A name that is not a plain file name is refused at once with a tip
  // (false). Otherwise the files are worked on by a thread of their own behind the loading
  // indicator, and `done(deleted)` follows in a later frame: a list that cannot be read or a
  // folder that cannot be removed is refused with a tip, and then the list is not changed.
  bool DeleteSaveFile(const std::string& filename, std::function<void(bool deleted)> done = {});
  // The list of projects is being read or changed (the open window's filling, a deletion).
  bool listBusy() const { return listing_ || deleting_; }

  // A short message to the user (the self-hiding tip) and to the log.
  void ShowTip(const std::string& text);
  // The same for the text of `key` in the text table.
  void ShowTipOf(const char* key);

  bool save_firstIn = true;  // no save routine runs

  // What opening finds in a project's folder (project_io.cpp).
  struct Found;

 private:
  // Tells why `found` cannot be opened (a tip) and returns false; true when it can.
  bool Openable(const Found& found);
  // Puts the opened pages in place of the open project's and lets the page window load the
  // last two.
  // The pages become the project `filename` named `name`, the page window on the last one.
  // What the project replaced leaves behind, out of the scene and named by nothing.
  struct Leftovers {
    std::vector<std::unique_ptr<PageObj>> pages;
    PictureNames names;
  };
  // With `left`, the replaced project's pages and names are moved there instead of being freed
  // in this frame.
  void ShowPages(const std::string& filename, const std::string& name,
                 std::vector<std::unique_ptr<PageObj>> pages, PictureNames names,
                 Leftovers* left = nullptr);
  void TakeOpenedPages(const std::string& filename, const Found& found,
                       std::vector<std::unique_ptr<PageObj>> pages, PictureNames names,
                       Leftovers* left = nullptr);
  // Frees `left` a share a frame.
  engine::Routine LetGo(Leftovers left);
  engine::Routine ListProjects();
  engine::Routine DeleteProject(std::string filename, std::function<void(bool deleted)> done);
  bool opening_ = false;
  int lettingGo_ = 0;
  bool listing_ = false;
  bool deleting_ = false;
  EditorContext& ctx_;
  PageStore& store_;
  PageNavigator& pages_;
  std::function<void(bool ok)> then_;  // what follows the save under way

 public:
  // Projects of earlier releases, converted on opening.
  OldProjects old{ctx_, store_, pages_, *this};
};

}  // namespace pomelu::projects
