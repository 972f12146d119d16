// The layers window "Win_Layer": one row per layer ("LayerItem_1" above "LayerItem_0", as the
// layers stack), each with its eye button "Btn_Eye", its name button "Btn_Body" and its opacity
// slider "Slider_Transparency". The row of the chosen layer shows in the accent colour. Main
// thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds the window (hidden) into the container; its close button is "Btn_Close".
engine::SceneObject* BuildLayerWindow(const InterfaceBuild& b);
// The layers button "Btn_Layer" in the top bar `topBar`: it opens the window.
IconButton BuildLayerButton(const InterfaceBuild& b, engine::SceneObject* topBar);

}  // namespace pomelu
