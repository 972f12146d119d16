// The two kinds of question box. MsgBox is the one shared confirmation box whose OK acts on a
// question type (0 delete a project, 1 open a project, 2 start the tutorial); MsgBoxEx is made
// anew for one question, calls back the delegate of the answer and then destroys itself. Nobody
// waits for an answer: it arrives as a button press. Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class Painter;

// What an OK of the shared box does for each type; BuildEditorInterface fills in opening a
// project. An OK whose action is missing changes nothing, says so in the log and only closes the
// box.
struct MsgBoxHooks {
  std::function<void(Painter&)> Tutorial;
  std::function<void(Painter&, const std::string& filename, int32_t mainVersion, int32_t subVersion,
                     int32_t releaseNum)>
      LoadSaveFile;
  // Deletes the project `filename`; `sender`, the list item that asked (or none), goes once the
  // project is gone and stays when nothing was deleted.
  std::function<void(Painter&, const std::string& filename, engine::ObjectRef sender)>
      DeleteSaveFile;
  // Clears the pressed-state flag (isShowDel) of the project-list item that asked.
  std::function<void(engine::SceneObject& sender)> ClearSenderPressed;
};

class MsgBox : public engine::Behaviour {
 public:
  engine::Text* msg = nullptr;
  int32_t type = 0;
  std::string filename;
  int32_t mainVersion = 0, subVersion = 0, releaseNum = 0;
  engine::ObjectRef sender;  // the list item that asked, or none; may be gone by the answer
  Painter* painter_ = nullptr;

  void Awake() override;
  void MsgText(const std::string& text);
  void OnBtnOkClick();
  void OnBtnCancelClick();
};

class MsgBoxEx : public engine::Behaviour {
 public:
  using OkBtnClickFunc = std::function<void(const std::any&)>;
  using CancelBtnClickFunc = std::function<void(const std::any&)>;
  engine::Text* text = nullptr;
  OkBtnClickFunc ok_btn_click_func;
  std::any ob_ok;
  CancelBtnClickFunc cancel_btn_click_func;
  std::any ob_cancel;
  // A third answer between the two (discard, in the question about unsaved work): its button
  // "Btn_Discard" and the answers' labels show only when it is set before Show().
  std::function<void()> discard_btn_click_func;
  engine::SceneObject* discard_btn = nullptr;
  std::vector<engine::SceneObject*> answer_labels;
  engine::Image* ok_icon = nullptr;
  std::vector<engine::SceneObject*> lifted_answers;  // raised when the labels show

  void Awake() override;
  void Show(const std::string& _text);
  // Hides the box and destroys its object.
  void Hide();
  void OnOkBtnClick();
  void OnCancelBtnClick();
  void OnDiscardBtnClick();

 private:
  bool answered_ = false;  // a second press in the same frame must not answer twice
};

// Registers the templates "Msg_box" and "msg_box_ex": a centred card with the question, an OK
// and a Cancel button, over a dimmed backdrop that takes every touch. Instances are named
// "Msg_box(Clone)" and "msg_box_ex(Clone)" and start hidden.
void RegisterMsgBoxTemplates(engine::Scene& scene);

// The shared box: the instance under "Canvas" when there is one, else a new one made from the
// template "Msg_box". `held` is the caller's own field; it is updated. Null without a "Canvas"
// or the template.
engine::SceneObject* GetSharedMsgBox(engine::Scene& scene, engine::SceneObject*& held);

}  // namespace pomelu
