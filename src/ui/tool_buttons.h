// The bottom bar's places of the paint bucket, the selection and the text tool, and the icons
// of these tools. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

struct ToolButtons {
  IconButton bucket, select, text;
};

// Registers the tools' icons and builds their buttons into the bar "BottomBar".
ToolButtons BuildToolButtons(const InterfaceBuild& b, engine::SceneObject* bottomBar);

// Icons on a 24-unit grid, y up, drawn in the image's colour (also for the handles and the
// clipboard buttons).
void RegisterToolIcons(engine::Resources& r);

}  // namespace pomelu
