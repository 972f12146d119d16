// The rows of the layers window and the window's row manager. A row stands for one layer: its
// eye button shows or hides the layer, its name button makes it the layer drawn on, its slider
// sets the layer's opacity. Rows reach the editor only through the context's typed hooks
// (showLayer, changeTransparency, changeCurrentLayer). The manager highlights the row of the
// chosen layer, following the editor's currentLayerId. Main thread only.
#pragma once

#include <vector>

#include "engine/base/color.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/slider.h"
#include "engine/ui/widgets.h"
#include "model/editor_context.h"
#include "model/page_obj.h"

namespace pomelu::layers {

class LayerManager;

class LayerItem : public engine::Behaviour {
 public:
  engine::SceneObject* image_Eye = nullptr;  // active: the layer is shown
  engine::Text* text_Body = nullptr;         // the layer's name
  engine::Image* background = nullptr;       // optional: the row's backdrop, tinted when chosen
  // The editor's context, whose hooks the row calls (null in a bare scene).
  const EditorContext* ctx = nullptr;
  engine::Slider* slider = nullptr;
  engine::Color selected_color, unSelected_color;
  engine::Color selectedBackground{0, 0, 0, 0}, unSelectedBackground{0, 0, 0, 0};
  LayerManager* layerManager = nullptr;
  int layer_Id = 0;
  LayerItemParames layerItemParames;

  void OnBtnEyeClick();
  void OnBtnBodyClick();
  void OnChangeTransparency();
  void Selected();
  void UnSelected();
};

class LayerManager : public engine::Behaviour {
 public:
  std::vector<engine::SceneObject*> layerItems;  // the row objects, in order
  std::vector<LayerItem*> layerItemList;         // filled before the first frame
  // The editor whose chosen layer the highlight follows (may be null: only ShowLayer sets it).
  const EditorContext* ctx = nullptr;

  void Start() override;
  void LateUpdate() override;
  // Highlights the row of layer `id` and no other.
  void ShowLayer(int id);

 private:
  int shown_ = -1;
};

}  // namespace pomelu::layers
