// The editor's interface: the bars, windows, "More" panel, tip, message panel, loading
// indicator, question-box templates and desktop keys, registered in one UIManager ("UIManager")
// and wired to Painter's operations. Main thread only.
#pragma once

#include "editor/painter.h"
#include "engine/engine.h"
#include "ui/ui_manager.h"

namespace pomelu {

// Where the interface goes; the scene makes these first. Without a container the bars, windows
// and tip go into the canvas; without a page label the top bar has no page number.
struct InterfaceRoots {
  engine::SceneObject* canvas = nullptr;       // "Canvas": the loading indicator, the open window
  engine::RectTransform* container = nullptr;  // "UIcontainer": the bars, windows and tip
  engine::Text* pageLabel = nullptr;           // "Text_PageNum", moved into the top bar
};

// Builds the interface, makes the UIManager Painter's Notices and returns it. Call once, after
// Painter's scene settings.
UIManager* BuildEditorInterface(engine::Engine& engine, const InterfaceRoots& roots,
                                Painter& painter);

}  // namespace pomelu
