// Desktop keys. Main thread only.
#include "ui/keyboard_shortcuts.h"

#include "editor/painter.h"
#include "engine/engine.h"
#include "model/tool_facts.h"
#include "ui/ui_manager.h"

namespace pomelu {

bool KeyboardShortcuts::HistoryKeysAllowed() const {
  if (!painter || !painter->pageView().currentPage()) return false;
  switch (FactsOf(painter->state()).undo) {
    case Undo::kNever:
      return false;
    case Undo::kNotMidGesture:
      return !painter->inGesture();
    case Undo::kAlways:
      return true;
  }
  return false;
}

void KeyboardShortcuts::Update() {
  const engine::Input& in = engine().input();
  if (in.GetKeyDown(engine::Key::Escape) && uimanager) uimanager->CloseAllWindow();
  // While a text field has the focus every other key is for the field: Ctrl+Z must not undo a
  // page behind the window, Ctrl+S not save half a text.
  if (in.textInputActive) return;
  if (in.ctrl() && in.GetKeyDown(engine::Key::S) && painter->state() == State::stop)
    painter->OnBtnSaveClick();
  if (in.ctrl() && in.GetKeyDown(engine::Key::O) && painter->state() == State::stop)
    painter->OnBtnOpenClick();
  if (in.ctrl() && in.GetKeyDown(engine::Key::Q)) engine().RequestQuit();
  if (!in.ctrl() || !HistoryKeysAllowed()) return;
  if (in.GetKeyDown(engine::Key::Z)) {
    in.shift() ? painter->OnBtnRedoClick() : painter->OnBtnUndoClick();
  } else if (in.GetKeyDown(engine::Key::Y)) {
    painter->OnBtnRedoClick();
  }
}

}  // namespace pomelu
