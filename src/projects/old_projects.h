// Projects of earlier releases. Releases 3 and 4 kept a table file laid out as today's and one
// PNG per layer picture; opening one converts it into a new project of the current release in a
// fresh folder (the old folder and its list entry stay as they were): every layer picture is
// rendered through the save cameras and written as quarter files, with the page composites and
// the thumbnail, and the new project is then opened. Releases 0 to 2 (a single file) are refused.
// A conversion that cannot run changes nothing: the open project keeps its name and folder.
// Main thread only.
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
  // the result. Runs to its end in the call that starts it.
  engine::Routine Convert104(std::string filename, ProjectTable table);

  // Conversions finished so far (for tests and the log).
  int converted = 0;

 private:
  // Reads layer picture `name` of the old folder into `texture` (scaled to it when the PNG has
  // another size). False when the name is not plain, or the file is missing or no PNG.
  bool ReadOldLayer(const std::filesystem::path& oldFolder, const std::string& name,
                    engine::Texture& texture) const;

  EditorContext& ctx_;
  PageStore& store_;
  PageNavigator& pages_;
  ProjectIo& io_;
};

}  // namespace pomelu::projects
