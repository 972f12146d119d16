// What the builders of the editor's bars and windows share: the engine, the scale, the façade,
// the manager object that owns their clicks, and the places they are built into. Main thread
// only.
#pragma once

#include "editor/painter.h"
#include "engine/engine.h"
#include "ui/btn.h"
#include "ui/ui_manager.h"
#include "ui/widget_factory.h"

namespace pomelu {

// The bottom bar and the "More" panel above it have this many equal places across.
inline constexpr int kBottomSlots = 9;
// Bottom-sheet windows stand this far above the bottom bar.
inline constexpr float kSheetGap = 16;
inline constexpr float kSheetBottom = style::kBottomBarHeight + kSheetGap;

struct InterfaceBuild {
  engine::Engine& engine;
  UiScale s;
  Painter& painter;
  engine::SceneObject* managerObj;  // "UIManager": its lifetime bounds every click
  UIManager* ui;
  Btn* btn;
  engine::SceneObject* canvas;     // "Canvas", the full-screen interface root
  engine::SceneObject* container;  // "UIcontainer" with the side margin, else the canvas

  // Closes the "More" panel; every tool button does so before its own action.
  auto CloseMore() const {
    return [ui = ui] {
      for (engine::SceneObject* o : ui->panels) o->SetActive(false);
    };
  }
};

}  // namespace pomelu
