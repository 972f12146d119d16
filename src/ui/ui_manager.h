// The editor's small window manager: windows and the tool-slot buttons by scene object name, the
// loading indicator, the self-hiding tip, the controls hidden during a play, and the two kinds of
// question box. It is the subsystems' Notices. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "model/notices.h"
#include "ui/msg_box.h"

namespace pomelu {

class UIManager : public engine::Behaviour, public Notices {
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
  void ShowWindow(const std::string& gameObjectName) override;
  void HideWindow(const std::string& gameObjectName) override;
  void CloseAllWindow();
  std::string GetCurrentBtnName() const;
  void ShowBtn(const std::string& gameObjectName);
  void ShowLastBtn();
  void ShowLoading(bool isShow) override;
  void ShowPlayCanHideUI(bool isShow);
  void ShowMsg(const std::string& msg);
  bool MsgIsClosed() const;
  void ShowMsgPanel(const std::string& msg);
  void HideMsgPanel();
  using ClickFunc = MsgBoxEx::OkBtnClickFunc;
  void ShowMsgBox(const std::string& msg, ClickFunc okBtnClickFunc, std::any ob_ok,
                  ClickFunc cancelBtnClick, std::any ob_cancel);
  int MsgBox(const std::string& msg);

  // ----- Notices -----
  void ShowTip(const std::string& text) override { ShowMsg(text); }
  bool TipClosed() const override { return MsgIsClosed(); }
  void Ask(const std::string& question, std::function<void()> ok,
           std::function<void()> cancel) override;
  bool AskSaveDiscard(const std::string& question, std::function<void()> save,
                      std::function<void()> discard, std::function<void()> cancel) override;
  // Every window and the panels.
  void CloseAllWindows() override;
  bool ShowProjectList(std::vector<ProjectRow> rows) override;
  // Panels closed with every window when a tool is chosen (the "More" panel).
  std::vector<engine::SceneObject*> panels;
  // The open window "Win_Open" (its WinOpen behaviour lists the saved projects).
  engine::SceneObject* Win_open = nullptr;

  // What OK of the shared confirmation box does per question type (see MsgBoxHooks).
  MsgBoxHooks msgBoxHooks;

  std::map<std::string, engine::SceneObject*> windowsDic;
  std::map<std::string, engine::SceneObject*> buttonDic;
  std::string lastButton;
};

}  // namespace pomelu
