// Assembles the editor's scene: the object templates, "Main Camera" with Painter, the layer,
// fixed and save cameras, and the interface (canvas views, bars, page label). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "editor/painter.h"
#include "engine/engine.h"
#include "model/onion_skin.h"
#include "ui/ui_manager.h"

namespace pomelu {

struct EditorScene {
  Painter* painter = nullptr;
  UIManager* ui = nullptr;
  engine::SceneObject* canvas = nullptr;       // the interface root "Canvas"
  engine::RectTransform* container = nullptr;  // "UIcontainer": the bars, with the side margin
  engine::Text* pageLabel = nullptr;           // "Text_PageNum"
};

// Keeps the current page's layer views under the layer drawn on in the screen's kept backdrop:
// a frame of drawing then blends only the layer drawn on over one opaque picture, and the layers
// under it are composed again only where they change. Main thread only.
class LowerLayersBackdrop : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  std::vector<engine::RawImage*> views;  // the current page's layer views, bottom layer first
  void LateUpdate() override;
};

// Faintness of the previous page behind the current one.
inline constexpr float kPreviousPageAlpha = kPreviousPageFaintness;

EditorScene BuildEditorScene(engine::Engine& engine, const std::string& storeRoot);

// Marks the first-start question as answered in the engine's preferences (in memory; nothing is
// written), as after a first start.
void AnswerFirstStart(engine::Engine& engine);

}  // namespace pomelu
