// Page turning by key; see page_keys.h. Main thread only.
#include "ui/page_keys.h"

#include "editor/painter.h"
#include "engine/engine.h"

namespace pomelu {

void PageKeys::Update() {
  Painter* painter = gameObject().GetComponent<Painter>();
  if (!painter) return;
  const engine::Input& in = engine().input();
  if (in.textInputActive) return;  // the keys belong to the text being typed
  if (in.GetKeyDown(engine::Key::Left) || in.GetKeyDown(engine::Key::PageUp))
    painter->OnBtnPreviousClick();
  if (in.GetKeyDown(engine::Key::Right) || in.GetKeyDown(engine::Key::PageDown))
    painter->OnBtnNextClick();
}

}  // namespace pomelu
