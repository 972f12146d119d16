// The onion skin window "Win_Onion" and its button "Btn_Onion" in the "More" panel. The window
// holds the switch "Btn_OnionOn" (with its label "Text_OnionOn") and two sliders of whole steps,
// "Slider_OnionBefore" and "Slider_OnionAfter" (0 to 3 pages, labels "Text_OnionBefore" and
// "Text_OnionAfter"). The controls set the editor's OnionSkin settings and follow them. Main
// thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// A slider's place (0..1) as a number of pages (0..3), and back.
int OnionSliderPages(float value);
float OnionPagesSlider(int pages);

// Builds the window (hidden) into the container.
engine::SceneObject* BuildOnionWindow(const InterfaceBuild& b);
// The button in the "More" panel `morePanel`: it opens the window.
IconButton BuildOnionButton(const InterfaceBuild& b, engine::SceneObject* morePanel);

}  // namespace pomelu
