// The paper behind the layer views: white where the page is, and, when the canvas is zoomed out
// so that the page no longer fills the screen, light grey around it with a thin border at the
// page's edge, so that the edge of white paper shows on the white screen. Main thread only.
#pragma once

#include "editor/painter.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class PaperFrame : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Image* paper = nullptr;  // stretched over the whole screen
  int screenWidth = 0, screenHeight = 0;
  float borderWidth = 2;  // screen pixels

  // Follows the page's place on the screen (zoom, pan); the picture is redrawn only when it
  // moved.
  void LateUpdate() override;

 private:
  engine::Box shown_;
  bool framed_ = false;
};

// Puts a PaperFrame on the "Paper" object under `canvas`, if there is one.
void AddPaperFrame(engine::SceneObject* canvas, const Painter& painter, int screenWidth,
                   int screenHeight);

}  // namespace pomelu
