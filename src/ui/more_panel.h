// The "More" panel of rarer tools just above the bottom bar, and the "More" button that opens
// it. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds "Panel_botom_container" (hidden) into the container and makes `more` toggle it.
engine::SceneObject* BuildMorePanel(const InterfaceBuild& b, const IconButton& more);

}  // namespace pomelu
