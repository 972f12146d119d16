// What the layers panel changes: whether a layer of the current page shows, how opaque it looks,
// and which layer receives new drawing. Showing and opacity act on the current page's display
// widgets of the layer (rawImageList[2 × layer]), so they hold for whichever page is current,
// last across page turns and opening, and are never saved. The chosen layer is the context's
// currentLayerId, which every page that becomes current takes. Main thread only.
#pragma once

#include "engine/scene/value.h"
#include "model/editor_context.h"
#include "model/page_obj.h"

namespace pomelu::layers {

// A row's record from a script's operation arguments: layer id, shown (0 or 1), opacity (0..1).
// Missing arguments keep the record's defaults (shown, opaque); the id is clamped to 0 or 1.
LayerItemParames FromArgs(const engine::Args& a);

class LayerControl {
 public:
  explicit LayerControl(EditorContext& ctx) : ctx_(ctx) {}

  // Shows or hides the current page's display widget of the layer; the previous page's widget
  // of the layer stays as it is.
  void ShowLayer(const LayerItemParames& p);
  // Sets "_A" of the material of the current page's display widget of the layer.
  void ChangeTransparency(const LayerItemParames& p);
  // New elements go onto layer `id` of the current page and of every page made current later.
  void ChangeCurrentLayer(int id);

 private:
  engine::RawImage* CurrentView(int layerId) const;
  EditorContext& ctx_;
};

}  // namespace pomelu::layers
