// Rows of the layers window and their manager; see layer_item.h. Main thread only.
#include "layers/layer_item.h"

namespace pomelu::layers {

// Turns clicks and slider moves on a row into calls of the context's hooks, and keeps the chosen
// row highlighted. A row reuses one record, so a visibility call also carries the opacity last
// stored, and the reverse. Start must collect the rows before ShowLayer can recolour them.
void LayerItem::OnBtnEyeClick() {
  layerItemParames.layerId = layer_Id;
  if (image_Eye) image_Eye->SetActive(!image_Eye->activeSelf());
  // Read after the toggle, so the hook gets the new state; a row without an eye object reports
  // hidden.
  layerItemParames.isShow = image_Eye && image_Eye->activeSelf();
  if (ctx && ctx->hooks.showLayer) ctx->hooks.showLayer(layerItemParames);
}

void LayerItem::OnBtnBodyClick() {
  if (ctx && ctx->hooks.changeCurrentLayer) ctx->hooks.changeCurrentLayer(layer_Id);
  if (layerManager) layerManager->ShowLayer(layer_Id);
}

void LayerItem::OnChangeTransparency() {
  layerItemParames.layerId = layer_Id;
  layerItemParames.transparency = slider ? slider->value() : 1;
  if (ctx && ctx->hooks.changeTransparency) ctx->hooks.changeTransparency(layerItemParames);
}

void LayerItem::Selected() {
  if (text_Body) text_Body->set_color(selected_color);
  if (background) background->set_color(selectedBackground);
}

void LayerItem::UnSelected() {
  if (text_Body) text_Body->set_color(unSelected_color);
  if (background) background->set_color(unSelectedBackground);
}

void LayerManager::Start() {
  layerItemList.clear();
  for (engine::SceneObject* o : layerItems)
    if (auto* item = o ? o->GetComponent<LayerItem>() : nullptr) layerItemList.push_back(item);
}

void LayerManager::LateUpdate() {
  // shown_ starts at -1, so layer 0 too is highlighted on the first pass; a row click that left
  // currentLayerId unchanged is also reverted here.
  if (ctx && ctx->currentLayerId != shown_) ShowLayer(ctx->currentLayerId);
}

void LayerManager::ShowLayer(int id) {
  shown_ = id;
  for (LayerItem* item : layerItemList) {
    if (item->layer_Id == id)
      item->Selected();
    else
      item->UnSelected();
  }
}

}  // namespace pomelu::layers
