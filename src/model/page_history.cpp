// The page history; see page_history.h. Main thread only.
#include "model/page_history.h"

#include <algorithm>
#include <memory>

namespace pomelu {

void AddAddLineCommand(engine::Scene& scene, PageObj& page) {
  // The pool belongs to the page, so the page outlives every step that points to it.
  PageObj* p = &page;
  auto cmd = std::make_shared<AddLineCommand>([p] { return addLineCommandRedo(*p); },
                                              [p] { return addLineCommandUndo(*p); });
  page.commandPool->Register(cmd);
  // The element is finished: its last points, or a selection laid down where it was dragged.
  page.MarkChanged();
  for (auto& e : page.lines_undo) page.DestroyElement(scene, e);
  page.lines_undo.clear();
}

bool addLineCommandUndo(PageObj& p) {
  if (p.elements.empty()) return false;  // flattened into the layer pictures: nothing to take
  engine::ObjectRef e = p.elements.back();
  p.elements.pop_back();
  engine::SceneObject* o = e.get();
  if (!o) return false;  // destroyed meanwhile: the step is gone
  o->SetActive(false);
  p.lines_undo.push_back(e);
  p.MarkChanged();
  return true;
}

bool addLineCommandRedo(PageObj& p) {
  if (p.lines_undo.empty()) return false;
  engine::ObjectRef e = p.lines_undo.back();
  engine::SceneObject* o = e.get();
  if (!o) return false;  // destroyed when the page was put away; it stays listed
  o->SetActive(true);
  // The element goes back to the layer it was drawn on (its parent), which is marked changed.
  int layer = p.currLayerId;
  for (int k = 0; k < int(p.layers.size()); ++k)
    if (p.layers[k].object() == o->parent()) layer = k;
  p.AddElements(e);
  auto& le = p.layers[layer].elements;
  if (std::find(le.begin(), le.end(), e) == le.end()) le.push_back(e);
  p.layers[layer].is_update = true;
  p.lines_undo.pop_back();
  return true;
}

}  // namespace pomelu
