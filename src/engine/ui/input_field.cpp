// The text input field; see input_field.h. Main thread only.
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/engine.h"

namespace engine {

void InputField::set_text(std::string t) {
  text_ = std::move(t);
  Refresh();
}

void InputField::Refresh() {
  if (textComponent) textComponent->set_text(caretShown_ ? text_ + kCaret : text_);
  if (placeholder) {
    const bool want = text_.empty();
    if (placeholder->gameObject().activeSelf() != want) placeholder->gameObject().SetActive(want);
  }
}

void InputField::ActivateInputField() {
  focused_ = true;
  engine().input().textInputActive = true;
  // The caret shows at once on focus, then blinks.
  focusTime_ = engine().clock().unscaledTime();
  caretShown_ = true;
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  caretShown_ = false;
  Refresh();
  if (Scene* s = &scene(); s->engine()) s->engine()->input().textInputActive = false;
}

void InputField::OnEnable() {
  if (focusOnEnable && scene().engine()) ActivateInputField();
}

void InputField::OnDisable() {
  DeactivateInputField();
}

void InputField::Update() {
  if (!focused_) return;
  const Input& in = engine().input();
  std::string t = text_;
  for (char c : in.textInput()) {
    if (c == '\n' && !multiLine) continue;
    t.push_back(c);
  }
  if (multiLine && in.GetKeyDown(Key::Return)) t.push_back('\n');
  if (in.GetKeyDown(Key::Backspace) && !t.empty()) {
    // One character, not one byte: drop the continuation bytes of a UTF-8 sequence too.
    size_t i = t.size() - 1;
    while (i > 0 && (uint8_t(t[i]) & 0xC0) == 0x80) --i;
    t.resize(i);
  }
  const double since = engine().clock().unscaledTime() - focusTime_;
  const bool caret = std::fmod(since, 2 * kBlinkSeconds) < kBlinkSeconds;
  if (t != text_ || caret != caretShown_) {
    caretShown_ = caret;
    set_text(std::move(t));
  }
}

}  // namespace engine
