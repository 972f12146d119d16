// The text behaviours; see localization.h. Main thread only.
#include "ui/localization.h"

#include <limits>

#include "engine/engine.h"
#include "model/game_info.h"

namespace pomelu {
namespace {

// Repeated showings multiply the delay again and again; stop at the int32 limits rather than
// overflow.
int32_t SaturatingMultiply(int32_t a, int32_t b) {
  int64_t r = int64_t(a) * b;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

}  // namespace

// ----- LocalizationText -----

void LocalizationText::Start() {
  auto* widget = gameObject().GetComponent<engine::Text>();
  if (!widget) return;
  widget->set_text(LocalizationManager::GetInstance(engine()).GetValue(key).value_or(""));
}

// ----- SetText -----

void SetText::Text(const std::string& t) {
  if (imgname) imgname->set_text(t);
  filename = t;
}

// ----- DelayShoeText -----

void DelayShoeText::OnEnable() {
  delayTime = SaturatingMultiply(delayTime, GameInfo::_tutorialSpeed);
}

void DelayShoeText::Update() {
  if (deltaTime > delayTime) {
    if (engine::SceneObject* t = target.get(); t && !t->activeSelf()) t->SetActive(true);
  }
  if (deltaTime < std::numeric_limits<int32_t>::max()) deltaTime += 1;
}

// ----- FontAnim -----

void FontAnim::OnEnable() {
  fontSize = 0;
  begin = true;
}

void FontAnim::Start() {
  text = gameObject().GetComponent<engine::Text>();
}

void FontAnim::Update() {
  if (!begin || fontSize >= fontSizeEnd) return;
  fontSize += kStep;
  if (text) text->set_fontSize(float(fontSize));
}

}  // namespace pomelu
