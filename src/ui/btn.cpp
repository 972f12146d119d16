// Btn, HideOnly and Panel_msg. Main thread only.
#include "ui/btn.h"

#include "editor/painter.h"
#include "engine/engine.h"
#include "model/tool_facts.h"
#include "ui/ui_manager.h"

namespace pomelu {

namespace {
// A null painter matches no state, so a positive test such as the play speed one fails closed,
// while a negated test must check the painter itself.
bool StateIs(const Painter* p, std::initializer_list<State> states) {
  if (!p) return false;
  for (State s : states)
    if (p->state() == s) return true;
  return false;
}
// Accepts null, so a window pointer left unset, or an object without a parent, makes the hide a
// no-op.
void Hide(engine::SceneObject* o) {
  if (o) o->SetActive(false);
}
}  // namespace

// Each operation is keyed by a string, so renaming a method leaves its operation name as it was.
void Btn::Awake() {
  RegisterOperation("OnBtnCloseClick", [this] { OnBtnCloseClick(); });
  RegisterOperation("OnBtnMenuClick", [this] { OnBtnMenuClick(); });
  RegisterOperation("OnBtnMenu_HideClick", [this] { OnBtnMenu_HideClick(); });
  RegisterOperation("OnBtnPenColorPanelClick", [this] { OnBtnPenColorPanelClick(); });
  RegisterOperation("OnBtnPenColorPanel_HideClick", [this] { OnBtnPenColorPanel_HideClick(); });
  RegisterOperation("OnBtnEraseSizePanelClick", [this] { OnBtnEraseSizePanelClick(); });
  RegisterOperation("OnBtnEraseSizePanel_HideClick", [this] { OnBtnEraseSizePanel_HideClick(); });
  RegisterOperation("OnBtnPlaySpeedPanelClick", [this] { OnBtnPlaySpeedPanelClick(); });
  RegisterOperation("OnBtnPlaySpeedPanel_HideClick", [this] { OnBtnPlaySpeedPanel_HideClick(); });
}

void Btn::OnBtnCloseClick() {
  // Unsaved work is asked about first.
  engine().RequestQuit();
}

void Btn::OnBtnMenuClick() {
  // The explicit painter check matters: StateIs returns false for null, which would read here as
  // "not playing" and open the menu.
  if (!painter || !uimanager || StateIs(painter, {State::play})) return;
  uimanager->ShowWindow("Win_Menu");
}
void Btn::OnBtnMenu_HideClick() {
  Hide(win_menu);
}

void Btn::OnBtnPenColorPanelClick() {
  // The tool facts of the current state decide, so which tools open this window is changed in that
  // table.
  if (!uimanager || !painter || !FactsOf(painter->state()).penColorWindow) return;
  uimanager->ShowWindow("Win_PenColor");
}
void Btn::OnBtnPenColorPanel_HideClick() {
  Hide(win_pen_panel);
}

void Btn::OnBtnEraseSizePanelClick() {
  if (!uimanager || !painter || !FactsOf(painter->state()).eraserSizeWindow) return;
  uimanager->ShowWindow("Win_EraseSize");
}
void Btn::OnBtnEraseSizePanel_HideClick() {
  Hide(win_erase_panel);
}

void Btn::OnBtnPlaySpeedPanelClick() {
  if (!uimanager || !StateIs(painter, {State::play})) return;
  uimanager->ShowWindow("Win_PlaySpeed");
}
void Btn::OnBtnPlaySpeedPanel_HideClick() {
  // Btn holds no pointer to this window, so it is hidden by name through the manager.
  if (uimanager) uimanager->HideWindow("Win_PlaySpeed");
}

void HideOnly::Awake() {
  RegisterOperation("OnBtnHideParentClick", [this] { OnBtnHideParentClick(); });
}

void HideOnly::OnBtnHideParentClick() {
  // Only the direct parent is hidden; a button nested deeper would hide just its enclosing
  // container.
  Hide(gameObject().parent());
}

void Panel_msg::Awake() {
  RegisterOperation("ShowMsg", [this](const engine::Args& a) { ShowMsg(engine::ArgString(a, 0)); });
}

void Panel_msg::ShowMsg(const std::string& msg) {
  if (text) text->set_text(msg);
}

}  // namespace pomelu
