// Small behaviours through which the interface follows the editor's state: each looks at the
// model after the frame's tools have run and sets its widget to match, so tool code never sets a
// button picture, a highlight or a label. Main thread only.
#pragma once

#include <string>

#include "editor/painter.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

// The page label: the number of the current page, from 1.
class PageLabel : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Text* text = nullptr;
  void LateUpdate() override;

 private:
  int shown_ = -1;
};

// The undo or the redo button can be pressed while it has something to do: a page operation
// right before, or a step of the current page's history (it looks faded otherwise).
class HistoryButtonState : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Button* button = nullptr;
  bool redo = false;
  void LateUpdate() override;
};

// The tool slot of the bottom bar: the eraser's size control while the eraser is the tool, the
// pen's colour otherwise.
class ToolSlot : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::SceneObject* penColor = nullptr;
  engine::SceneObject* eraseSize = nullptr;
  void LateUpdate() override;
};

// The mode button shows where it leads: the pen while the pen is kept aside (the eraser or a
// shape tool is on), the eraser otherwise.
class ModeButtonIcon : public engine::Behaviour {
 public:
  static constexpr const char* kToPen = "Img/UI/paint";
  static constexpr const char* kToEraser = "Img/UI/erase";
  const Painter* painter = nullptr;
  engine::Image* icon = nullptr;
  void LateUpdate() override;
};

// The pen-colour button's swatch: the colour the swatches set now (the fill colour while the
// bucket is the tool, the line colour otherwise).
class PenColorSwatch : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Image* swatch = nullptr;
  void LateUpdate() override;
};

}  // namespace pomelu
