// The "More" panel: reset the view, save and open in the places of the bottom bar's grid; the
// places after them belong to copy/paste layer, export and help. Main thread only.
#include "ui/more_panel.h"

namespace pomelu {

using engine::SceneObject;

SceneObject* BuildMorePanel(const InterfaceBuild& b, const IconButton& more) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  UIManager* ui = b.ui;
  SceneObject* managerObj = b.managerObj;
  auto closeMore = b.CloseMore();
  SceneObject* panel =
      MakeBar(b.container, "Panel_botom_container", Edge::Bottom, style::kBottomBarHeight, s);
  panel->GetComponent<engine::RectTransform>()->set_anchoredPosition(
      {0, s(style::kBottomBarHeight)});
  IconButton resetView = MakeIconButton(panel, "Btn_ResetScaleAndMove", "Img/UI/reset_view",
                                        {0.5f / kBottomSlots, 0.5f}, {0, 0}, s);
  OnClick(resetView.button, managerObj, [p, closeMore] {
    closeMore();
    p->ResetScaleAndMove();
  });
  IconButton save =
      MakeIconButton(panel, "Btn_Save", "Img/UI/save", {1.5f / kBottomSlots, 0.5f}, {0, 0}, s);
  OnClick(save.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnSaveClick();
  });
  IconButton open =
      MakeIconButton(panel, "Btn_Open", "Img/UI/open", {2.5f / kBottomSlots, 0.5f}, {0, 0}, s);
  OnClick(open.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnOpenClick();
  });
  panel->SetActive(false);
  OnClick(more.button, managerObj, [ui, panel] {
    bool show = !panel->activeSelf();
    if (show) ui->CloseAllWindow();  // windows and the panel share the place above the bar
    panel->SetActive(show);
  });
  more.look->isActive = [panel] { return panel->activeSelf(); };
  return panel;
}

}  // namespace pomelu
