// The shapes window: straight line, rectangle and ellipse. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds "Win_ShapeTool" (hidden) into the container.
engine::SceneObject* BuildShapeWindow(const InterfaceBuild& b);

}  // namespace pomelu
