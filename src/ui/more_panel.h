// The "More" panel of rarer tools just above the bottom bar, and the "More" button that opens
// it. The panel is opaque, and each of its buttons carries a short label from the text table
// under its icon. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds "Panel_botom_container" (hidden) into the container and makes `more` toggle it.
engine::SceneObject* BuildMorePanel(const InterfaceBuild& b, const IconButton& more);

// Once every builder has put its button into the panel: a label "Text_Label" under the icon of
// each, its icon moved up to make room.
void LabelMorePanel(const InterfaceBuild& b, engine::SceneObject* panel);

}  // namespace pomelu
