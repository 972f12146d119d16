// Desktop keys of the editor: Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo, Esc closes the open
// window. Reads the engine's input once per frame; while a text field has the focus only Esc
// acts. Main thread only.
#pragma once

#include "engine/scene/behaviour.h"

namespace pomelu {

class Painter;
class UIManager;

class KeyboardShortcuts : public engine::Behaviour {
 public:
  Painter* painter = nullptr;
  UIManager* uimanager = nullptr;
  void Update() override;

  // Undo and redo act only where the undo button could be pressed: not during a play, a save or
  // an export, and not while a stroke or a shape is still following the pointer.
  bool HistoryKeysAllowed() const;
};

}  // namespace pomelu
