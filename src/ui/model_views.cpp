// The interface behaviours that follow the model; see model_views.h. Main thread only.
#include "ui/model_views.h"

#include "model/tool_facts.h"

namespace pomelu {

void PageLabel::LateUpdate() {
  if (!painter || !text || painter->pageView().current() == shown_) return;
  shown_ = painter->pageView().current();
  text->set_text(std::to_string(shown_ + 1));
}

void HistoryButtonState::LateUpdate() {
  if (!painter || !button) return;
  const bool can = redo ? painter->pageView().canRedo() : painter->pageView().canUndo();
  if (button->interactable() != can) button->set_interactable(can);
}

void ToolSlot::LateUpdate() {
  if (!painter || !penColor || !eraseSize) return;
  const State tool = painter->tool();
  // The playback's speed button has the place to itself during a play.
  if (FactsOf(tool).slot == BarSlot::kPlaySpeed) return;
  const bool eraser = painter->penView().eraserInUse();
  if (penColor->activeSelf() == eraser) penColor->SetActive(!eraser);
  if (eraseSize->activeSelf() != eraser) eraseSize->SetActive(eraser);
}

void ModeButtonIcon::LateUpdate() {
  if (!painter || !icon) return;
  const char* want = painter->penView().eraserOn() ? kToPen : kToEraser;
  if (icon->resourcePath() != want) icon->SetResource(want);
}

void PenColorSwatch::LateUpdate() {
  if (!painter || !swatch) return;
  engine::Color c = painter->penView().color();
  swatch->set_color({c.r, c.g, c.b, swatch->color().a});
}

}  // namespace pomelu
