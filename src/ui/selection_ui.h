// The selection's interface: the panel "PanelSelectBtn" with the free-form switch
// "Btn_SelectLasso", "Btn_SelectOk" and "Btn_SelectCancel", the question "Win_CopyOrCut" (a small
// panel under them, no dim) with "Btn_CopyPic" and "Btn_CutPic", the dashed outline
// "SelectChosen" of the chosen rectangle while it asks, the translucent rectangle that follows a
// selection drag, the dashed free-form path "SelectLassoPath" while it is drawn, and the
// copy/paste button "Btn_Cpy" in the "More" panel. Each follows the selection tool's state. Main
// thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// `morePanel` is "Panel_botom_container".
void BuildSelectionUi(const InterfaceBuild& b, engine::SceneObject* morePanel);

}  // namespace pomelu
