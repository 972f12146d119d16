// The bottom bar: the tool slot, the pen/eraser mode, shapes, page insertion and deletion, and
// "More". Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

struct BottomBar {
  IconButton penColor, eraseSize;  // the tool slot; the eraser size starts hidden
  IconButton mode, shapes, insert, remove, more;
};

// Builds "BottomBar" into the container. "More" is wired by the panel it opens (more_panel.h).
BottomBar BuildBottomBar(const InterfaceBuild& b);

}  // namespace pomelu
