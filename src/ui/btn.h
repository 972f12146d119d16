// Click handlers of the interface's buttons: Btn (menu, pen colour, eraser size and play speed
// windows, gated by the tool state, and the quit button), HideOnly (a close button that hides the
// window it sits in) and Panel_msg (the text of a message panel). Main thread only.
#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class Painter;
class UIManager;

class Btn : public engine::Behaviour {
 public:
  // Set by the scene.
  engine::SceneObject* win_menu = nullptr;
  engine::SceneObject* win_pen_panel = nullptr;
  engine::SceneObject* win_erase_panel = nullptr;
  UIManager* uimanager = nullptr;
  Painter* painter = nullptr;  // whose tool state gates the handlers

  void Awake() override;

  void OnBtnCloseClick();  // quits the application
  void OnBtnMenuClick();
  void OnBtnMenu_HideClick();
  void OnBtnPenColorPanelClick();
  void OnBtnPenColorPanel_HideClick();
  void OnBtnEraseSizePanelClick();
  void OnBtnEraseSizePanel_HideClick();
  void OnBtnPlaySpeedPanelClick();
  void OnBtnPlaySpeedPanel_HideClick();
};

// On a close button that is a direct child of its window.
class HideOnly : public engine::Behaviour {
 public:
  void Awake() override;
  void OnBtnHideParentClick();
};

class Panel_msg : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;
  void Awake() override;
  void ShowMsg(const std::string& msg);
};

}  // namespace pomelu
