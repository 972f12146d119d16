// The menu window: a bottom sheet with the quit button. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds "Win_Menu" (hidden) into the container.
engine::SceneObject* BuildMenuWindow(const InterfaceBuild& b);

}  // namespace pomelu
