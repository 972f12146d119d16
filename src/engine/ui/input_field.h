// A text input field: a tap gives it the focus, and while it has the focus the frame's typed and
// composed text (input method) goes into it, Return starts a new line when it is multi-line and
// Backspace takes the last character off. Text input is asked of the front end only while a
// field has the focus (with it on, every key also arrives as text, and a phone raises its
// keyboard). The text shows in the Text graphic `textComponent`, with a blinking caret at its
// end while the field has the focus; `placeholder` (a hint) shows only while the field is empty.
// `focusOnEnable` gives the field the focus whenever it is shown, so that a window opened for
// typing takes keys at once. Main thread only.
#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace engine {

class InputField : public Behaviour, public IPointerClickHandler {
 public:
  Text* textComponent = nullptr;
  Text* placeholder = nullptr;
  bool multiLine = false;
  bool focusOnEnable = false;
  // The caret's character and its half period (shown, then hidden, this many seconds each).
  static constexpr const char* kCaret = "|";
  static constexpr double kBlinkSeconds = 0.5;
  const std::string& text() const { return text_; }
  void set_text(std::string t);
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(PointerEventData& e) override { ActivateInputField(); }

 private:
  std::string text_;
  bool focused_ = false;
  bool caretShown_ = false;
  double focusTime_ = 0;
  void Refresh();
};

}  // namespace engine
