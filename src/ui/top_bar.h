// The top bar: menu, undo and redo at the left edge, the page number with page turning in the
// middle. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

struct TopBar {
  IconButton menu, undo, redo;
};

// Builds "TopBar" into the container and moves `pageLabel` ("Text_PageNum", may be null) into it.
TopBar BuildTopBar(const InterfaceBuild& b, engine::Text* pageLabel);

}  // namespace pomelu
