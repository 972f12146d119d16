// The page window of a project file version: after the current page changed, it brings the
// current page and the one before it into the scene and puts every other live page away into the
// project folder, so that only two pages are ever live. Main thread only (a stepwise routine).
#pragma once

#include "engine/time/routine.h"

namespace pomelu {

class Painter;

class SaveProject {
 public:
  explicit SaveProject(Painter& p) : painter(&p) {}
  virtual ~SaveProject() = default;
  SaveProject(const SaveProject&) = delete;
  SaveProject& operator=(const SaveProject&) = delete;

  // The page window as a stepwise routine. The base version only waits one frame.
  virtual engine::Routine ShowPage();

  Painter* painter;
};

// The page window of the current file version.
class SaveProject105 : public SaveProject {
 public:
  using SaveProject::SaveProject;
  engine::Routine ShowPage() override;
};

}  // namespace pomelu
