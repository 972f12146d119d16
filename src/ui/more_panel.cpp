// The "More" panel: reset the view, save and open in the places of the bottom bar's grid; the
// places after them belong to copy/paste layer, export, the page strip and help. A second row
// above holds duplicating and moving the current page. Main thread only.
#include "ui/more_panel.h"

#include <iterator>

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
  // The page operations sit in a row of their own above the panel (the panel's places are all
  // taken) and keep the panel open, so that a page can be moved several places.
  SceneObject* pageRow = MakeBar(panel, "Panel_pageOps", Edge::Bottom, style::kBottomBarHeight, s);
  pageRow->GetComponent<engine::RectTransform>()->set_anchoredPosition(
      {0, s(style::kBottomBarHeight)});
  struct PageOp {
    const char* name;
    const char* icon;
    void (Painter::*op)();
  };
  const PageOp pageOps[] = {
      {"Btn_DuplicatePage", "Img/UI/page_duplicate", &Painter::OnBtnDuplicatePageClick},
      {"Btn_MovePageBack", "Img/UI/page_move_back", &Painter::OnBtnMovePageBackClick},
      {"Btn_MovePageForward", "Img/UI/page_move_forward", &Painter::OnBtnMovePageForwardClick},
  };
  for (int i = 0; i < int(std::size(pageOps)); ++i) {
    const PageOp& op = pageOps[i];
    IconButton btn = MakeIconButton(pageRow, op.name, op.icon,
                                    {(i + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
    OnClick(btn.button, managerObj, [p, f = op.op] { (p->*f)(); });
  }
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
