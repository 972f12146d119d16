// The pen-colour window (swatches and the pen size) and the eraser-size window, the two bottom
// sheets of the tool slot. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

struct PenWindows {
  engine::SceneObject* penColor = nullptr;   // "Win_PenColor"
  engine::SceneObject* eraseSize = nullptr;  // "Win_EraseSize"
};

// Builds both windows (hidden) into the container, their sliders set from the pen.
PenWindows BuildPenWindows(const InterfaceBuild& b);

}  // namespace pomelu
