// Projects of earlier releases. Releases 3 and 4 kept a table file laid out as today's and one
// PNG per layer picture; opening one converts it into a new project of the current release in a
// fresh folder (the old folder and its list entry stay as they were): every layer picture is
// rendered through the save cameras and written as quarter files, with the page composites and
// the thumbnail, one picture a frame under the loading indicator with a count of pages; the new
// project's table and list entry are written last, and the new project is then opened. Releases
// 0 to 2 (a single file) are refused. A conversion that cannot run changes nothing: the open
// project keeps its name and folder. Main thread only (the files are read and written on threads
// of their own, see old_projects.cpp).
#pragma once

#include <string>

#include "engine/time/routine.h"
#include "format/project_table.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore;
class PageNavigator;
class ProjectIo;

class OldProjects {
 public:
  // Keys of the tips in the text table.
  static constexpr const char* kIncompatibleTip = "oldIncompatible";
  static constexpr const char* kCannotConvertTip = "oldCannotConvert";

  OldProjects(EditorContext& ctx, PageStore& store, PageNavigator& pages, ProjectIo& io)
      : ctx_(ctx), store_(store), pages_(pages), io_(io) {}

  // The answer OK to the old-release question: refuses releases 0 to 2 (taken as unsigned, so
  // negative numbers do nothing), converts 3 and 4, does nothing for any other number.
  void LoadOldFile(const std::string& filename, int releaseNum);
  // Registers the new project (projectFileName) in the list of saved projects.
  bool ConvertFileInfo4();
  // Converts the old folder `filename`, whose table is `table`, into projectFileName and opens
  // the result, one picture a frame. A picture of another size than the screen keeps its own
  // size, at the top left; one larger is cut to the screen.
  engine::Routine Convert104(std::string filename, ProjectTable table);
  // A conversion is under way (also while its old table is read and its fresh folder claimed).
  bool converting() const { return converting_ || starting_; }
  // "12 / 200" (pages converted and pages) while a conversion runs; empty otherwise.
  std::string progressText() const;

  // Conversions finished so far (for tests and the log).
  int converted = 0;
  // Pictures written by conversions so far (for tests: what each frame does).
  int picturesWritten = 0;

 private:
  // What LoadOldFile starts: reads the old table, asks to leave the open project, claims the
  // fresh folder, then converts; each piece of file work beside the frames.
  engine::Routine BeginConversion(std::string filename, int releaseNum);
  bool converting_ = false;
  bool starting_ = false;
  int pagesDone_ = 0, pageTotal_ = 0;

  EditorContext& ctx_;
  PageStore& store_;
  PageNavigator& pages_;
  ProjectIo& io_;
};

}  // namespace pomelu::projects
