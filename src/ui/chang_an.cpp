// The held page-turn button; see chang_an.h. Main thread only.
#include "ui/chang_an.h"

#include "engine/engine.h"

namespace pomelu {

void ChangAn::Awake() {
  RegisterOperation("LongPress",
                    [this](const engine::Args& a) { LongPress(engine::ArgInt(a, 0) != 0); });
}

void ChangAn::CallOnMainCamera(const char* operation) {
  engine::SceneObject* target = mainCamera ? mainCamera : scene().Find("Main Camera");
  if (target) engine::SendMessage(*target, operation, {dir});
}

void ChangAn::LongPress(bool bStart) {
  IsStart = bStart;
  if (bStart) {
    LastTime = engine().clock().time();
    return;
  }
  if (isPressed) {
    isPressed = false;
    CallOnMainCamera("EndTurnPage");
  } else {
    CallOnMainCamera("TurnPage");
  }
  LastTime = 0;
}

void ChangAn::Update() {
  if (IsStart && Ping > 0 && LastTime > 0 && engine().clock().time() - LastTime > Ping) {
    CallOnMainCamera("StartTurnPage");
    IsStart = false;
    isPressed = true;
    LastTime = 0;
  }
}

void ChangAn::OnDisable() {
  // A button hidden while held (a play starts) never sees its finger lift: stop the repetition
  // here, or the pages would turn on for ever.
  if (isPressed) CallOnMainCamera("EndTurnPage");
  IsStart = false;
  isPressed = false;
  LastTime = 0;
}

}  // namespace pomelu
