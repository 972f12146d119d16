// The page window of a project file version: after the current page changed, it brings the
// current page and the one before it into the scene and puts every other live page away into the
// project folder, so that only two pages are ever live (and, while a finger still draws on it, the
// page the gesture began on, out of sight). Main thread only (a stepwise routine).
#pragma once

#include "engine/time/routine.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore;

class SaveProject {
 public:
  SaveProject(EditorContext& ctx, PageStore& store) : ctx_(&ctx), store_(&store) {}
  virtual ~SaveProject() = default;
  SaveProject(const SaveProject&) = delete;
  SaveProject& operator=(const SaveProject&) = delete;

  // The page window as a stepwise routine. The base version only waits one frame.
  virtual engine::Routine ShowPage();

 protected:
  EditorContext* ctx_;
  PageStore* store_;
};

// The page window of the current file version.
class SaveProject105 : public SaveProject {
 public:
  using SaveProject::SaveProject;
  engine::Routine ShowPage() override;
};

}  // namespace pomelu::projects
