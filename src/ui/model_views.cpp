// The interface behaviours that follow the model; see model_views.h. Main thread only.
#include "ui/model_views.h"

namespace pomelu {

void PageLabel::LateUpdate() {
  if (!painter || !text || painter->ctx.cur_p == shown_) return;
  shown_ = painter->ctx.cur_p;
  text->set_text(std::to_string(shown_ + 1));
}

void ToolSlot::LateUpdate() {
  if (!painter || !penColor || !eraseSize) return;
  const EditorContext& c = painter->ctx;
  // The slot belongs to the playback's speed button during a play.
  if (c.gameState.state == State::play) return;
  const bool eraser = painter->pen.EraserInUse(c.states.Tool());
  if (penColor->activeSelf() == eraser) penColor->SetActive(!eraser);
  if (eraseSize->activeSelf() != eraser) eraseSize->SetActive(eraser);
}

void ModeButtonIcon::LateUpdate() {
  if (!painter || !icon) return;
  const char* want = painter->pen.erase_flag ? kToPen : kToEraser;
  if (icon->resourcePath() != want) icon->SetResource(want);
}

void PenColorSwatch::LateUpdate() {
  if (!painter || !swatch) return;
  engine::Color c = painter->pen.ChosenColor(painter->ctx.gameState.state);
  swatch->set_color({c.r, c.g, c.b, swatch->color().a});
}

}  // namespace pomelu
