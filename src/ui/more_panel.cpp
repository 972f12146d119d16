// The "More" panel: reset the view, save and open in the places of the bottom bar's grid; the
// places after them belong to copy/paste layer, export, the page strip and help. A second row
// above holds duplicating and moving the current page. Main thread only.
#include "ui/more_panel.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "model/localization.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// The label of every button of the panel, by button.
struct PanelLabel {
  const char* button;
  const char* key;
};
constexpr PanelLabel kLabels[] = {
    {"Btn_ResetScaleAndMove", "resetView"},
    {"Btn_Save", "save"},
    {"Btn_Open", "open"},
    {"Btn_Cpy", "copyLayer"},  // "pasteLayer" while a layer waits to be pasted
    {"Btn_Export", "export"},
    {"Btn_Import", "import"},
    {"Btn_Sound", "sound"},
    {"Btn_Onion", "onion"},
    {"Btn_PageStrip", "pageStrip"},
    {"Btn_Help", "help"},
    {"Btn_DuplicatePage", "duplicatePage"},
    {"Btn_MovePageBack", "movePageBack"},
    {"Btn_MovePageForward", "movePageForward"},
};
constexpr float kLabelFontSize = 24;
constexpr float kLabelHeight = 34;
constexpr float kIconLift = 14;  // the icon moves up by this much to leave the label its room

// A label whose key follows the editor (the layer button copies or pastes).
class FollowingLabel : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;
  std::function<const char*()> key;
  float fontSize = 0, width = 0;
  void LateUpdate() override {
    const char* k = key ? key() : nullptr;
    if (!text || !k || k == shown_) return;
    shown_ = k;
    Fit(text, TextOf(engine(), k), fontSize, width);
  }
  // Sets the text at `size`, smaller where it would not fit into `width`.
  static void Fit(engine::Text* t, const std::string& s, float size, float width) {
    const float w = MeasureTextWidth(s, size);
    t->set_fontSize(w > width ? size * width / w : size);
    t->set_text(s);
  }

 private:
  const char* shown_ = nullptr;
};

}  // namespace

void LabelMorePanel(const InterfaceBuild& b, SceneObject* panel) {
  if (!panel) return;
  const UiScale s = b.s;
  Painter* p = &b.painter;
  // Opaque: the panel's labels and icons read the same over any drawing.
  for (SceneObject* row : {panel, panel->Find("Panel_pageOps")})
    if (auto* bg = row ? row->GetComponent<engine::Image>() : nullptr) {
      engine::Color c = style::kBar;
      c.a = 1;
      bg->set_color(c);
    }
  for (const PanelLabel& l : kLabels) {
    SceneObject* btn = panel->FindInChildren(l.button);
    if (!btn) continue;
    if (SceneObject* icon = btn->Find("Icon"))
      icon->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {0, s(2 * kIconLift)},
                                                           {0, 0});
    engine::Text* t = MakeLabel(btn, "Text_Label", "", kLabelFontSize, style::kInk,
                                engine::TextAnchor::MiddleCenter, s);
    t->rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {0, s(4)},
                              {s(style::kButtonSize), s(kLabelHeight)});
    t->raycastTarget = false;
    const float width = s(style::kButtonSize - 12);
    if (std::string_view(l.button) == "Btn_Cpy") {
      auto* follow = btn->AddComponent<FollowingLabel>();
      follow->text = t;
      follow->fontSize = s(kLabelFontSize);
      follow->width = width;
      follow->key = [p] { return p->selectionView().pasteReady() ? "pasteLayer" : "copyLayer"; };
    }
    FollowingLabel::Fit(t, TextOf(b.engine, l.key), s(kLabelFontSize), width);
  }
}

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
