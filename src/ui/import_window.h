// The Import window "Win_Import" and its button "Btn_Import" in the "More" panel. The window lists
// the importable files and folders of the storage root's import folder (the editor lists it off
// the frame each time the window opens): rows "ImportItem_0", "ImportItem_1", … each with its
// name "Text_Name" and its kind "Text_Kind" (a picture, or pages); a tap imports the row's entry
// (a picture on the current layer, or pages after the question). While the folder is empty
// "Text_ImportEmpty" says where to put files, with the folder's full path. When there are more
// entries than rows, "Btn_PageUp" and "Btn_PageDown" turn the list's pages; "Btn_Close_Import"
// closes the window. Main thread only.
#pragma once

#include "ui/interface_build.h"

namespace pomelu {

// Builds the window (hidden) over the canvas.
engine::SceneObject* BuildImportWindow(const InterfaceBuild& b);
// The button in the "More" panel `morePanel`: it opens the window and has the folder listed.
IconButton BuildImportButton(const InterfaceBuild& b, engine::SceneObject* morePanel);

}  // namespace pomelu
