// The page history: every element added to a page is one step of that page's command pool;
// undo takes the page's most recent element off the page, redo puts the most recently undone
// one back. A step acts on the page it was made for, whichever page is current later.
// Main thread only.
#pragma once

#include "engine/scene/scene.h"
#include "model/page_obj.h"

namespace pomelu {

// Registers the step that added the page's most recent element, and destroys what was undone
// on the page (it can no longer come back).
void AddAddLineCommand(engine::Scene& scene, PageObj& page);
// The two actions of that step; each reports whether it acted.
bool addLineCommandUndo(PageObj& page);
bool addLineCommandRedo(PageObj& page);

}  // namespace pomelu
