// Page turning by key; see page_keys.h. Main thread only.
#include "ui/page_keys.h"

#include "engine/engine.h"

namespace pomelu {

void PageKeys::Update() {
  const engine::Input& in = engine().input();
  if (in.GetKeyDown(engine::Key::Left) || in.GetKeyDown(engine::Key::PageUp))
    engine::SendMessage(gameObject(), "OnBtnPreviousClick");
  if (in.GetKeyDown(engine::Key::Right) || in.GetKeyDown(engine::Key::PageDown))
    engine::SendMessage(gameObject(), "OnBtnNextClick");
}

}  // namespace pomelu
