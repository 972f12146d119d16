// The page history as Painter's operations: every added element is one command; undo takes the
// page's most recent element off the page, redo puts the most recently undone one back.
// Main thread only.
#include "editor/painter.h"
#include "engine/engine.h"

namespace pomelu {

void Painter::AddAddLineCommand() {
  auto cmd = std::make_shared<AddLineCommand>([this] { return addLineCommandRedo(); },
                                              [this] { return addLineCommandUndo(); });
  currentPage->commandPool->Register(cmd);
  // What was undone can no longer come back.
  for (auto& e : currentPage->lines_undo) currentPage->DestroyElement(scene(), e);
  currentPage->lines_undo.clear();
}

bool Painter::addLineCommandUndo() {
  PageObj& p = *currentPage;
  if (p.elements.empty()) return false;  // flattened into the layer pictures: nothing to take
  engine::ObjectRef e = p.elements.back();
  p.elements.pop_back();
  engine::SceneObject* o = e.get();
  if (!o) return false;  // destroyed meanwhile: the step is gone
  o->SetActive(false);
  p.lines_undo.push_back(e);
  return true;
}

bool Painter::addLineCommandRedo() {
  PageObj& p = *currentPage;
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

void Painter::OnBtnUndoClick() {
  currentPage->commandPool->Undo();
}
void Painter::OnBtnRedoClick() {
  currentPage->commandPool->Redo();
}

}  // namespace pomelu
