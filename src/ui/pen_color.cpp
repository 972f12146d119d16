// The pen-colour and eraser-size windows' behaviours; see pen_color.h. Main thread only.
#include "ui/pen_color.h"

#include <stack>

#include "model/tool_facts.h"
#include "ui/color_picker_window.h"

namespace pomelu {

using engine::Color;

void PenColor::OnEnable() {
  if (!painter) return;
  if (title)
    title->set_text(FactsOf(painter->tool()).color == ColorSlot::kFill ? fillTitle : penTitle);
  if (previewPenColorAndSize)
    if (auto* img = previewPenColorAndSize->GetComponent<engine::Image>())
      img->set_color(painter->penView().color());
  std::stack<engine::Color32> custom = painter->penView().customColors();
  for (engine::Image* img : images) {
    if (custom.empty()) break;
    if (img) img->set_color(Color::FromColor32(custom.top()));
    custom.pop();
  }
}

void PenColor::PreviewScale(float v) {
  if (!previewPenColorAndSize) return;
  const float k = SizeScale * v + 0.1f;
  previewPenColorAndSize->set_localScale({k, k, 1});
}

void PenColor::OnPenSizeChanged() {
  const float v = scrollbar ? scrollbar->value() : 0;
  PreviewScale(v);
  if (painter) painter->OnPenSizeChanged(v);
}

void PenColor::OnEraserSizeChanged() {
  const float v = scrollbar ? scrollbar->value() : 0;
  PreviewScale(v);
  if (painter) painter->OnEraseSizeChanged(v);
}

void PenColor::ChangeColor(Color cl) {
  if (previewPenColorAndSize)
    if (auto* img = previewPenColorAndSize->GetComponent<engine::Image>()) img->set_color(cl);
  if (painter) painter->SetChosenColor(cl);
}

void SelectedColor::Start() {
  if (added_) return;
  added_ = true;
  if (auto* b = gameObject().GetComponent<engine::Button>())
    b->AddListener([r = gameObject().ref(), this] {
      if (r) changeColor();
    });
}

void SelectedColor::changeColor() {
  // The swatch's own image shows the colour it stands for (its "Icon" child on our buttons).
  engine::SceneObject* icon = gameObject().Find("Icon");
  auto* img =
      icon ? icon->GetComponent<engine::Image>() : gameObject().GetComponent<engine::Image>();
  if (penColor && img) penColor->ChangeColor(img->color());
}

ColorManager* ColorPanelBtn::Picker() {
  if (engine::SceneObject* w = picker_.get()) return w->GetComponent<ColorManager>();
  engine::SceneObject* w = gameObject().scene().FindAny("Win_ColorPanel");
  if (!w) return nullptr;
  picker_ = w->ref();
  return w->GetComponent<ColorManager>();
}

void ColorPanelBtn::OnEnable() {
  StartCoroutine(PrepareAtFrameEnds());
}

engine::Routine ColorPanelBtn::PrepareAtFrameEnds() {
  // From the frame after the one that opens its window (which has the window to compose), at
  // the end of each frame, once the frame is drawn: the making does not take from the frame's
  // own work. The routine ends with the window.
  co_await engine::NextFrame{};
  for (;;) {
    co_await engine::EndOfFrame{};
    if (ColorManager* m = Picker()) m->PrepareOpening();
    co_await engine::NextFrame{};
  }
}

void ColorPanelBtn::OnDisable() {
  // The window closed without opening the picker: what was made for its opening goes.
  if (!opening_)
    if (ColorManager* m = Picker(); m && m->CP) m->CP->DropPrepared();
  opening_ = false;
}

void ColorPanelBtn::OpenColorPanel() {
  opening_ = true;
  if (uIManager) uIManager->ShowWindow("Win_ColorPanel");
  opening_ = false;
}

}  // namespace pomelu
