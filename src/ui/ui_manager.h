// The editor's small window manager: windows and the tool-slot buttons by scene object name, the
// loading indicator, the self-hiding tip, the controls hidden during a play, and the two kinds of
// question box. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "ui/msg_box.h"

namespace pomelu {

class UIManager : public engine::Behaviour {
 public:
  // Set by the scene before the object is created (Awake registers them).
  std::vector<engine::SceneObject*> windows;
  std::vector<engine::SceneObject*> buttons;
  std::vector<engine::SceneObject*> playCanHides;
  engine::SceneObject* ImageLoading = nullptr;
  engine::Text* Text_tip = nullptr;
  engine::SceneObject* msg_box = nullptr;
  engine::SceneObject* msg_panel = nullptr;

  void Awake() override;
  void RegisterWindows();
  void RegisterButtons();
  void ShowWindow(const std::string& gameObjectName);
  void HideWindow(const std::string& gameObjectName);
  void CloseAllWindow();
  std::string GetCurrentBtnName() const;
  void ShowBtn(const std::string& gameObjectName);
  void ShowLastBtn();
  void ShowLoading(bool isShow);
  void ShowPlayCanHideUI(bool isShow);
  void ShowMsg(const std::string& msg);
  bool MsgIsClosed() const;
  void ShowMsgPanel(const std::string& msg);
  void HideMsgPanel();
  using ClickFunc = MsgBoxEx::OkBtnClickFunc;
  void ShowMsgBox(const std::string& msg, ClickFunc okBtnClickFunc, std::any ob_ok,
                  ClickFunc cancelBtnClick, std::any ob_cancel);
  int MsgBox(const std::string& msg);

  // What OK of the shared confirmation box does per question type (see MsgBoxHooks).
  MsgBoxHooks msgBoxHooks;

  std::map<std::string, engine::SceneObject*> windowsDic;
  std::map<std::string, engine::SceneObject*> buttonDic;
  std::string lastButton;
};

}  // namespace pomelu
