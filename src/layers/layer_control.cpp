// The layers panel's effects on the views and the pages; see layer_control.h. Main thread only.
#include "layers/layer_control.h"

#include <algorithm>

namespace pomelu::layers {

// Carries the layers panel's records to the editor: visibility and opacity go straight to a
// layer's display widget, while the layer choice is stored in both the page and the context.
LayerItemParames FromArgs(const engine::Args& a) {
  LayerItemParames p;
  p.layerId = std::clamp(engine::ArgInt(a, 0, 0), 0, 1);
  p.isShow = engine::ArgInt(a, 1, 1) != 0;
  p.transparency = std::clamp(engine::ArgFloat(a, 2, 1), 0.0f, 1.0f);
  return p;
}

engine::RawImage* LayerControl::CurrentView(int layerId) const {
  // Each layer has two entries, the current page's first, so layer 1 maps to entry 2; an id
  // outside the list gives null and the callers do nothing.
  const size_t i = size_t(2 * layerId);
  return layerId >= 0 && i < ctx_.rawImageList.size() ? ctx_.rawImageList[i] : nullptr;
}

void LayerControl::ShowLayer(const LayerItemParames& p) {
  if (engine::RawImage* view = CurrentView(p.layerId)) view->gameObject().SetActive(p.isShow);
}

void LayerControl::ChangeTransparency(const LayerItemParames& p) {
  if (engine::RawImage* view = CurrentView(p.layerId))
    view->material().SetFloat("_A", p.transparency);
}

void LayerControl::ChangeCurrentLayer(int id) {
  // A refused id leaves both fields untouched, so page and context do not drift apart here.
  if (id < 0 || !ctx_.currentPage || id >= int(ctx_.currentPage->layers.size())) return;
  ctx_.currentPage->currLayerId = id;
  ctx_.currentLayerId = id;
}

}  // namespace pomelu::layers
