// The bottom bar, nine equal places across:
//
//   [slot] [pen/eraser] [shapes] ([bucket]) ([select]) ([text]) [+page] [-page] [more]
//
// The bracketed places belong to the paint bucket, the selection and the text tool. Main thread
// only.
#include "ui/bottom_bar.h"

#include <string>

#include "model/tool_facts.h"
#include "ui/model_views.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr int kSlotTool = 0;    // the tool slot: Btn_PenColor / Btn_EraseSize / Btn_PlaySpeed
constexpr int kSlotMode = 1;    // Btn_Erase, the pen/eraser mode button
constexpr int kSlotShapes = 2;  // Btn_ShapeTool
// 3 Btn_PaintBucket, 4 Btn_Select, 5 Btn_Text.
constexpr int kSlotInsert = 6;  // Btn_Insert, a new page after the current one
constexpr int kSlotDelete = 7;  // Btn_Delete, the current page
constexpr int kSlotMore = 8;    // Btn_More

}  // namespace

BottomBar BuildBottomBar(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  Btn* btn = b.btn;
  SceneObject* managerObj = b.managerObj;
  auto closeMore = b.CloseMore();
  SceneObject* bottom = MakeBar(b.container, "BottomBar", Edge::Bottom, style::kBottomBarHeight, s);
  auto slot = [&](SceneObject* parent, const std::string& name, const std::string& icon, int i) {
    return MakeIconButton(parent, name, icon, {(i + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
  };

  // The tool slot: exactly one of its buttons shows (the UIManager button group).
  IconButton penColor = slot(bottom, "Btn_PenColor", "Img/UI/pen_color", kSlotTool);
  penColor.look->tintIcon = false;
  auto* slotView = bottom->AddComponent<ToolSlot>();
  slotView->painter = p;
  slotView->penColor = penColor.object;
  auto* swatch = penColor.object->AddComponent<PenColorSwatch>();
  swatch->painter = p;
  swatch->swatch = penColor.icon;
  OnClick(penColor.button, managerObj, [btn, closeMore] {
    closeMore();
    btn->OnBtnPenColorPanelClick();
  });
  IconButton eraseSize = slot(bottom, "Btn_EraseSize", "Img/UI/erase_size", kSlotTool);
  OnClick(eraseSize.button, managerObj, [btn, closeMore] {
    closeMore();
    btn->OnBtnEraseSizePanelClick();
  });
  eraseSize.object->SetActive(false);
  slotView->eraseSize = eraseSize.object;

  // The mode button shows where it leads: the eraser from the pen, the pen from every other mode.
  IconButton mode = slot(bottom, "Btn_Erase", ModeButtonIcon::kToEraser, kSlotMode);
  auto* modeIcon = mode.object->AddComponent<ModeButtonIcon>();
  modeIcon->painter = p;
  modeIcon->icon = mode.icon;
  OnClick(mode.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnEraseClick();
  });

  IconButton shapes = slot(bottom, "Btn_ShapeTool", "Img/UI/shapes", kSlotShapes);
  shapes.look->isActive = [p] { return FactsOf(p->tool()).button == BarButton::kShapes; };
  OnClick(shapes.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnShapeToolClick();
  });

  IconButton insert = slot(bottom, "Btn_Insert", "Img/UI/page_add", kSlotInsert);
  OnClick(insert.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnInsertClick();
  });
  IconButton remove = slot(bottom, "Btn_Delete", "Img/UI/page_delete", kSlotDelete);
  OnClick(remove.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnDeleteClick();
  });

  IconButton more = slot(bottom, "Btn_More", "Img/UI/more", kSlotMore);
  return {penColor, eraseSize, mode, shapes, insert, remove, more};
}

}  // namespace pomelu
