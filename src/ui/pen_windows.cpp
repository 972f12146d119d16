// The pen-colour and eraser-size windows. Main thread only.
#include "ui/pen_windows.h"

#include <string>

#include "model/localization.h"

namespace pomelu {

using engine::Color;
using engine::Color32;

namespace {

constexpr Color32 kSwatches[] = {
    {26, 26, 31, 255},   {128, 131, 138, 255}, {214, 56, 64, 255},  {240, 136, 48, 255},
    {242, 196, 48, 255}, {52, 156, 92, 255},   {44, 110, 214, 255}, {138, 84, 196, 255},
};

bool SameColor(const Color& a, Color32 b) {
  return a.ToColor32() == b;
}

}  // namespace

PenWindows BuildPenWindows(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  Sheet winPen =
      MakeBottomSheet(b.container, "Win_PenColor",
                      Localized(b.engine, "titlePenColor", "Pen colour"), 300, kSheetBottom, s);
  {
    const float pitch = 126, first = -pitch * (std::size(kSwatches) - 1) / 2;
    for (size_t i = 0; i < std::size(kSwatches); ++i) {
      Color32 c32 = kSwatches[i];
      IconButton sw =
          MakeIconButton(winPen.content, "Btn_Swatch" + std::to_string(i), "Img/UI/pen_color",
                         {0.5f, 1}, {first + pitch * i, -style::kButtonSize / 2 - 10}, s);
      sw.look->tintIcon = false;
      sw.icon->set_color(Color::FromColor32(c32));
      sw.look->isActive = [p, c32] {
        return SameColor(p->pen.ChosenColor(p->ctx.gameState.state), c32);
      };
      OnClick(sw.button, b.managerObj, [p, c32] {
        // A swatch sets the colour directly; only the colour wheel adds to the custom colours.
        p->pen.SetChosenColor(p->ctx.gameState.state, Color::FromColor32(c32));
      });
    }
    engine::Slider* size = MakeSlider(winPen.content, "Slider_PenSize", 70, -80, 110, s);
    size->set_value(p->pen.scrollbar_value, false);
    size->AddListener([p](float v) { p->OnPenSizeChanged(v); });
  }

  Sheet winErase =
      MakeBottomSheet(b.container, "Win_EraseSize",
                      Localized(b.engine, "titleEraseSize", "Eraser size"), 160, kSheetBottom, s);
  {
    engine::Slider* size = MakeSlider(winErase.content, "Slider_EraseSize", 70, 0, 110, s);
    size->set_value(drawing::SliderValueOfWidth(p->pen.eraser_width), false);
    size->AddListener([p](float v) { p->OnEraseSizeChanged(v); });
  }
  return {winPen.window, winErase.window};
}

}  // namespace pomelu
