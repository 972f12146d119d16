// The tutorial's overlay pages, drawn by us: a card near the top of the screen with a title, a
// text and a button that ends the page, over the working editor. They teach drawing, undo,
// pages, the faint page behind the current one, and playing; some carry a small demonstration
// (a stroke that draws itself, a faint stroke, two strokes that alternate) or point at the real
// button they talk about. Also the help button "Btn_Help" of the "More" panel, which starts the
// tutorial again. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Registers the demonstration stroke templates ("Tutorial/draw", "Tutorial/onion",
// "Tutorial/play1", "Tutorial/play2"), builds the hidden root "Tutorial" with its pages
// ("TutorialPage_0", …, each ended by its "Btn_TutorialNext") under the canvas, and gives it to
// the editor.
engine::SceneObject* BuildTutorial(const InterfaceBuild& b);
// Points the pages at the buttons they talk about, once every button is built.
void AimTutorial(const InterfaceBuild& b, engine::SceneObject* root);
// The help button in the "More" panel `morePanel`.
IconButton BuildHelpButton(const InterfaceBuild& b, engine::SceneObject* morePanel);

}  // namespace pomelu
