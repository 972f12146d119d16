// The editor's interface shell: the top and bottom tool bars, the pen-colour, eraser-size, shape
// and menu windows, the "More" panel, the tip, the loading indicator, the message panel, the
// question-box templates and the desktop keys, all registered in one UIManager ("UIManager")
// and wired to Painter's operations. Main thread only.
#pragma once

#include "app/scene_setup.h"
#include "engine/engine.h"

namespace pomelu {

// Builds the interface into the scene's "UIcontainer" (the bars, windows and the tip keep its
// side margin) and "Canvas" (the full-screen loading indicator), moves "Text_PageNum" into the
// top bar, sets scene.ui and makes the UIManager Painter's Notices. Call once, after Painter's
// scene settings.
void BuildEditorInterface(engine::Engine& engine, EditorScene& scene, Painter& painter);

}  // namespace pomelu
