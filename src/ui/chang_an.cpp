// The held page-turn button; see chang_an.h. Main thread only.
#include "ui/chang_an.h"

#include "editor/painter.h"
#include "engine/engine.h"

namespace pomelu {

void ChangAn::Awake() {
  RegisterOperation("LongPress",
                    [this](const engine::Args& a) { LongPress(engine::ArgInt(a, 0) != 0); });
}

Painter* ChangAn::Editor() {
  if (!painter)
    if (engine::SceneObject* cam = scene().Find("Main Camera"))
      painter = cam->GetComponent<Painter>();
  return painter;
}

void ChangAn::LongPress(bool bStart) {
  IsStart = bStart;
  if (bStart) {
    LastTime = engine().clock().time();
    return;
  }
  if (isPressed) {
    isPressed = false;
    if (Painter* p = Editor()) p->EndTurnPage(dir);
  } else if (Painter* p = Editor()) {
    p->TurnPage(dir);
  }
  LastTime = 0;
}

void ChangAn::Update() {
  if (IsStart && Ping > 0 && LastTime > 0 && engine().clock().time() - LastTime > Ping) {
    if (Painter* p = Editor()) p->StartTurnPage(dir);
    IsStart = false;
    isPressed = true;
    LastTime = 0;
  }
}

void ChangAn::OnDisable() {
  // A button hidden while held (a play starts) never sees its finger lift: stop the repetition
  // here, or the pages would turn on for ever.
  if (isPressed)
    if (Painter* p = Editor()) p->EndTurnPage(dir);
  IsStart = false;
  isPressed = false;
  LastTime = 0;
}

}  // namespace pomelu
