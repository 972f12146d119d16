// Icons of the layers, colour and help panels, drawn like the bar icons (outlined shapes on a
// 24-unit grid, in the colour of the image that shows them):
//   "Img/UI/layers"       two stacked sheets — the layers button
//   "Img/UI/eye"          an open eye — a shown layer
//   "Img/UI/eye_off"      a struck-out eye — a hidden layer
//   "Img/UI/help"         a question mark in a ring — the tutorial
//   "Img/UI/color_wheel"  a ring of six hue segments (drawn in colour) — the colour picker
// Main thread only.
#pragma once

#include "engine/render/resources.h"

namespace pomelu {

// Registers the icons above (idempotent).
void RegisterPanelIcons(engine::Resources& resources);

}  // namespace pomelu
