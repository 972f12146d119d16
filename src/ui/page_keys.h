// PageKeys: on the desktop, the arrow keys Left/Right and Page Up/Page Down turn to the previous
// or next page, through the operations of the Painter on its own object ("Main Camera"); not
// while a text field has the focus.
// Main thread only.
#pragma once

#include "engine/scene/behaviour.h"

namespace pomelu {

class PageKeys : public engine::Behaviour {
 public:
  void Update() override;
};

}  // namespace pomelu
