// The export button's press; see export_press.h. Main thread only.
#include "ui/export_press.h"

#include "engine/engine.h"

namespace pomelu {

void ExportPress::OnPointerDown(engine::PointerEventData&) {
  // A time of exactly 0 would read as "not held".
  pressedAt_ = std::max(engine().clock().time(), 1e-9);
}

void ExportPress::OnPointerUp(engine::PointerEventData&) {
  const bool tap = pressedAt_ > 0;
  pressedAt_ = 0;
  if (tap && onTap) onTap();
}

void ExportPress::Update() {
  if (pressedAt_ > 0 && engine().clock().time() - pressedAt_ > Ping) {
    pressedAt_ = 0;
    if (onHold) onHold();
  }
}

}  // namespace pomelu
