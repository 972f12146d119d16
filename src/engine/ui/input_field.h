// A text input field: a tap gives it the focus, and while it has the focus the frame's typed and
// composed text (input method) goes into it, Return starts a new line when it is multi-line and
// Backspace takes the last character off. Text input is asked of the front end only while a
// field has the focus (with it on, every key also arrives as text, and a phone raises its
// keyboard). The text shows in the Text graphic `textComponent`. Main thread only.
#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace engine {

class InputField : public Behaviour, public IPointerClickHandler {
 public:
  Text* textComponent = nullptr;
  bool multiLine = false;
  const std::string& text() const { return text_; }
  void set_text(std::string t);
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  void Update() override;
  void OnDisable() override { DeactivateInputField(); }
  void OnPointerClick(PointerEventData& e) override { ActivateInputField(); }

 private:
  std::string text_;
  bool focused_ = false;
};

}  // namespace engine
