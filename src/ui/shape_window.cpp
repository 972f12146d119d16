// The shapes window; the button of the current shape tool shows as active. Main thread only.
#include "ui/shape_window.h"

#include "model/localization.h"

namespace pomelu {

// Each row of the table below becomes one button, so its name, icon, active state and click
// handler stay together.
engine::SceneObject* BuildShapeWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  Sheet win =
      MakeBottomSheet(b.container, "Win_ShapeTool", Localized(b.engine, "titleShapeTool", "Shapes"),
                      180, kSheetBottom, s);
  struct ShapeButton {
    const char* name;
    const char* icon;
    State state;
    void (Painter::*click)();
  } const kShapes[] = {
      {"Btn_DrawStraightLine", "Img/UI/straight_line", State::drawStraightLine,
       &Painter::OnBtnDrawStraightLineClick},
      {"Btn_DrawRectangle", "Img/UI/rectangle", State::drawRectangle,
       &Painter::OnBtnDrawRectangleClick},
      {"Btn_DrawCircle", "Img/UI/circle", State::drawCircle, &Painter::OnBtnDrawCircleClick},
  };
  for (int i = 0; i < 3; ++i) {
    const ShapeButton& sb = kShapes[i];
    // Offsets of -170, 0 and 170 centre three buttons on the sheet; a fourth row needs a new loop
    // bound and a new centring term.
    IconButton btn =
        MakeIconButton(win.content, sb.name, sb.icon, {0.5f, 0.5f}, {(i - 1) * 170.0f, 0}, s);
    // The lambdas copy the state and the handler out of the row, because the table is a local that
    // ends with this function while the buttons live on.
    btn.look->isActive = [p, st = sb.state] { return p->state() == st; };
    OnClick(btn.button, b.managerObj, [p, click = sb.click] { (p->*click)(); });
  }
  return win.window;
}

}  // namespace pomelu
