// The tool bars and windows of the editor. Layout, at the 1080-pixel reference width:
//
//   top bar     [menu] [undo] [redo]   ([<])  page  ([>])   ([layers]) ([play])
//   bottom bar  [slot] [pen/eraser] [shapes] ([bucket]) ([select]) ([text]) ([+page]) ([-page])
//   [more]
//
// Places in brackets are kept free for the tools that are not built yet; their slot constants
// below say where each goes. Main thread only.
#include "app/toolbar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/painter.h"
#include "ui/btn.h"
#include "ui/chang_an.h"
#include "ui/icons.h"
#include "ui/keyboard_shortcuts.h"
#include "ui/localization.h"
#include "ui/model_views.h"
#include "ui/msg_box.h"
#include "ui/open_window.h"
#include "ui/small_behaviours.h"
#include "ui/ui_manager.h"
#include "ui/widget_factory.h"

namespace pomelu {

using engine::Color;
using engine::Color32;
using engine::SceneObject;
using engine::Vec2;

namespace {

// ----- places in the bars --------------------------------------------------------------------

// Top bar: buttons counted from the left edge and from the right edge, 130 px apart.
constexpr float kTopPitch = 130;
constexpr float kTopFirst = 75;                          // centre of the first button from its edge
constexpr int kTopMenu = 0, kTopUndo = 1, kTopRedo = 2;  // from the left
// Reserved: Btn_Play at right slot 0, Btn_Layer at right slot 1. Between the two groups, the
// page number with page turning at kPageTurnOffset either side of it, kPageGroupShift right of
// the bar's middle.
constexpr float kPageTurnOffset = 150;
constexpr float kPageGroupShift = 65;

// Bottom bar: nine equal slots across the bar.
constexpr int kBottomSlots = 9;
constexpr int kSlotTool = 0;    // the tool slot: Btn_PenColor / Btn_EraseSize / Btn_PlaySpeed
constexpr int kSlotMode = 1;    // Btn_Erase, the pen/eraser mode button
constexpr int kSlotShapes = 2;  // Btn_ShapeTool
// Reserved: 3 Btn_PaintBucket, 4 Btn_Select, 5 Btn_Text.
constexpr int kSlotInsert = 6;  // Btn_Insert, a new page after the current one
constexpr int kSlotDelete = 7;  // Btn_Delete, the current page
constexpr int kSlotMore = 8;    // Btn_More

constexpr float kSheetGap = 16;  // between the bottom bar and a window above it

// ----- small behaviours of the shell ---------------------------------------------------------

// Sizes the tip's pill to its text, wrapping a text that would not fit on the screen.
class TipFit : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;
  float padding = 0, height = 0, maxWidth = 0;
  void LateUpdate() override {
    if (!text || text->text() == fitted_) return;
    auto* rt = text->rectTransform();
    std::string t = WrapText(text->text(), text->fontSize(), maxWidth - 2 * padding);
    float w = 0;
    int lines = 0;
    for (size_t start = 0; start <= t.size(); ++lines) {
      size_t nl = t.find('\n', start);
      w = std::max(w, MeasureTextWidth(t.substr(start, nl - start), text->fontSize()));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    text->set_text(t);
    fitted_ = t;
    float lineH = text->fontSize() * 1.35f;
    rt->set_sizeDelta(
        {std::min(maxWidth, w + 2 * padding), std::max(height, lines * lineH + (height - lineH))});
  }

 private:
  std::string fitted_;
};

constexpr Color32 kSwatches[] = {
    {26, 26, 31, 255},   {128, 131, 138, 255}, {214, 56, 64, 255},  {240, 136, 48, 255},
    {242, 196, 48, 255}, {52, 156, 92, 255},   {44, 110, 214, 255}, {138, 84, 196, 255},
};

bool SameColor(const Color& a, Color32 b) {
  return a.ToColor32() == b;
}

bool IsShapeState(State s) {
  return s == State::drawStraightLine || s == State::drawRectangle || s == State::drawCircle;
}

}  // namespace

void BuildEditorInterface(engine::Engine& e, EditorScene& es, Painter& painter) {
  engine::Scene& scene = e.scene();
  RegisterIcons(e.resources());
  RegisterMsgBoxTemplates(scene);
  const UiScale s = UiScale::ForWidth(e.screenWidth());
  Painter* p = &painter;
  SceneObject* canvas = es.canvas;
  SceneObject* container = es.container ? &es.container->gameObject() : canvas;

  // The manager and its companions live on one object, created inactive so that every field is
  // set before it wakes (its registries are built then).
  SceneObject* managerObj = scene.CreateObject("UIManager");
  managerObj->SetActive(false);
  auto* ui = managerObj->AddComponent<UIManager>();
  auto* btn = managerObj->AddComponent<Btn>();
  auto* keys = managerObj->AddComponent<KeyboardShortcuts>();
  btn->uimanager = ui;
  btn->painter = p;
  keys->uimanager = ui;
  keys->painter = p;

  // Every tool button closes the "More" panel (made further down, kept in ui->panels).
  auto closeMore = [ui] {
    for (SceneObject* o : ui->panels) o->SetActive(false);
  };

  // ----- top bar -----
  SceneObject* top = MakeBar(container, "TopBar", Edge::Top, style::kTopBarHeight, s);
  auto topLeft = [&](int i) { return Vec2{kTopFirst + i * kTopPitch, -style::kTopBarHeight / 2}; };
  IconButton menu = MakeIconButton(top, "Btn_Menu", "Img/UI/menu", {0, 1}, topLeft(kTopMenu), s);
  OnClick(menu.button, managerObj, [btn, closeMore] {
    closeMore();
    btn->OnBtnMenuClick();
  });
  IconButton undo = MakeIconButton(top, "Btn_Undo", "Img/UI/undo", {0, 1}, topLeft(kTopUndo), s);
  OnClick(undo.button, managerObj, [p] { p->OnBtnUndoClick(); });
  IconButton redo = MakeIconButton(top, "Btn_Redo", "Img/UI/redo", {0, 1}, topLeft(kTopRedo), s);
  OnClick(redo.button, managerObj, [p] { p->OnBtnRedoClick(); });

  if (engine::Text* page = es.pageLabel) {
    auto* label = page->gameObject().AddComponent<PageLabel>();
    label->painter = p;
    label->text = page;
    page->gameObject().SetParent(top);
    page->rectTransform()->Place(
        {0.5f, 0.5f}, {0.5f, 0.5f}, {s(kPageGroupShift), 0},
        {s(2 * kPageTurnOffset - style::kButtonSize), s(style::kTopBarHeight)});
    page->set_fontSize(s(56));
    page->set_color(style::kInk);
    page->raycastTarget = false;
  }
  // Page turning beside the page number; holding a button turns page after page.
  for (int dir : {1, 0}) {
    IconButton turn = MakeIconButton(
        top, dir ? "Btn_Previous" : "Btn_Next", dir ? "Img/UI/previous" : "Img/UI/next",
        {0.5f, 0.5f}, {kPageGroupShift + (dir ? -kPageTurnOffset : kPageTurnOffset), 0}, s);
    // The long press takes the pointer in place of the click.
    turn.button->set_enabled(false);
    auto* hold = turn.object->AddComponent<ChangAn>();
    hold->dir = dir;
    hold->mainCamera = &p->gameObject();
  }
  // Reserved in the top bar: the layers and play buttons at the right edge.

  // ----- bottom bar -----
  SceneObject* bottom = MakeBar(container, "BottomBar", Edge::Bottom, style::kBottomBarHeight, s);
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
  shapes.look->isActive = [p] { return IsShapeState(p->ctx.gameState.state); };
  OnClick(shapes.button, managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnShapeToolClick();
  });

  // Reserved in the bottom bar: slots 3 to 5 (paint bucket, selection, text).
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

  // ----- the "More" panel of rarer tools, just above the bottom bar -----
  SceneObject* panel =
      MakeBar(container, "Panel_botom_container", Edge::Bottom, style::kBottomBarHeight, s);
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
  // Reserved in the panel: copy/paste layer, export and help.
  panel->SetActive(false);
  OnClick(more.button, managerObj, [ui, panel] {
    bool show = !panel->activeSelf();
    if (show) ui->CloseAllWindow();  // windows and the panel share the place above the bar
    panel->SetActive(show);
  });
  more.look->isActive = [panel] { return panel->activeSelf(); };

  // ----- windows: bottom sheets above the bottom bar -----
  const float sheetBottom = style::kBottomBarHeight + kSheetGap;

  Sheet winMenu = MakeBottomSheet(container, "Win_Menu", Localized(e, "titleMenu", "Menu"), 200,
                                  sheetBottom, s);
  IconButton quit =
      MakeIconButton(winMenu.content, "Btn_Close", "Img/UI/quit", {0, 0.5f}, {110, 20}, s);
  OnClick(quit.button, managerObj, [btn] { btn->OnBtnCloseClick(); });
  engine::Text* quitLabel = MakeLabel(winMenu.content, "Text_Close", Localized(e, "quit", "Quit"),
                                      34, style::kInkMuted, engine::TextAnchor::MiddleCenter, s);
  quitLabel->rectTransform()->Place({0, 0.5f}, {0.5f, 0.5f}, {s(110), s(-62)}, {s(200), s(50)});
  // Reserved in the menu: help and the other rarely used commands.

  Sheet winPen = MakeBottomSheet(container, "Win_PenColor",
                                 Localized(e, "titlePenColor", "Pen colour"), 300, sheetBottom, s);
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
      OnClick(sw.button, managerObj, [p, c32] {
        // A swatch sets the colour directly; only the colour wheel adds to the custom colours.
        p->pen.SetChosenColor(p->ctx.gameState.state, Color::FromColor32(c32));
      });
    }
    engine::Slider* size = MakeSlider(winPen.content, "Slider_PenSize", 70, -80, 110, s);
    size->set_value(painter.pen.scrollbar_value, false);
    size->AddListener([p](float v) { p->OnPenSizeChanged(v); });
  }

  Sheet winErase =
      MakeBottomSheet(container, "Win_EraseSize", Localized(e, "titleEraseSize", "Eraser size"),
                      160, sheetBottom, s);
  {
    engine::Slider* size = MakeSlider(winErase.content, "Slider_EraseSize", 70, 0, 110, s);
    size->set_value(drawing::SliderValueOfWidth(painter.pen.eraser_width), false);
    size->AddListener([p](float v) { p->OnEraseSizeChanged(v); });
  }

  Sheet winShape = MakeBottomSheet(container, "Win_ShapeTool",
                                   Localized(e, "titleShapeTool", "Shapes"), 180, sheetBottom, s);
  {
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
      IconButton b = MakeIconButton(winShape.content, sb.name, sb.icon, {0.5f, 0.5f},
                                    {(i - 1) * 170.0f, 0}, s);
      b.look->isActive = [p, st = sb.state] { return p->ctx.gameState.state == st; };
      OnClick(b.button, managerObj, [p, click = sb.click] { (p->*click)(); });
    }
  }

  // ----- the tip: a rounded pill under the top bar that hides itself -----
  SceneObject* tipObj = MakeUI(scene, "Text_tip", container);
  tipObj->GetComponent<engine::RectTransform>()->Place(
      {0.5f, 1}, {0.5f, 1}, {0, -s(style::kTopBarHeight + 60)}, {s(400), s(110)});
  auto* pill = tipObj->AddComponent<engine::Image>();
  pill->set_color(style::kTip);
  pill->set_cornerRadius(s(55));
  pill->raycastTarget = false;  // drawing goes on under a tip
  auto* tip = tipObj->AddComponent<engine::Text>();
  tip->set_fontSize(s(44));
  tip->set_color(style::kOnDark);
  auto* fit = tipObj->AddComponent<TipFit>();
  fit->text = tip;
  fit->padding = s(56);
  fit->height = s(110);
  fit->maxWidth = s(style::kReferenceWidth - 120);
  tipObj->AddComponent<DelayDestroy>();
  tipObj->SetActive(false);

  // ----- the message panel: a card with a text and a close button -----
  SceneObject* msgPanel = MakeUI(scene, "Panel_msg", container);
  msgPanel->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                         {s(880), s(420)});
  auto* msgBg = msgPanel->AddComponent<engine::Image>();
  msgBg->set_color(style::kSheet);
  msgBg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  engine::Text* msgText = MakeLabel(msgPanel, "Text", "", style::kBodyFontSize, style::kInk,
                                    engine::TextAnchor::MiddleCenter, s);
  msgText->rectTransform()->Stretch({0, 0}, {1, 1}, {s(60), s(40)}, {-s(60), -s(120)});
  IconButton msgClose =
      MakeIconButton(msgPanel, "Btn_HideParent", "Img/UI/close", {1, 1},
                     {-style::kButtonSize / 2 - 8, -style::kButtonSize / 2 - 8}, s);
  auto* msgHide = msgClose.object->AddComponent<HideOnly>();
  OnClick(msgClose.button, msgPanel, [msgHide] { msgHide->OnBtnHideParentClick(); });
  msgPanel->AddComponent<Panel_msg>()->text = msgText;
  msgPanel->SetActive(false);

  // ----- the loading indicator: a spinner over the dimmed screen, which takes every touch -----
  SceneObject* loading = MakeUI(scene, "ImageLoading", canvas);
  loading->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  loading->AddComponent<engine::Image>()->set_color(style::kDim);
  SceneObject* spinner = MakeUI(scene, "Spinner", loading);
  spinner->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                        {s(320), s(320)});
  auto* spinImg = spinner->AddComponent<engine::Image>();
  spinImg->SetResource("Img/UI/loading");
  spinImg->set_color(style::kOnDark);
  spinImg->raycastTarget = false;
  spinner->AddComponent<RotateSelf>();
  loading->SetActive(false);

  // ----- the open window: the saved projects; a tap opens one, a long press deletes it -----
  SceneObject* winOpen = BuildOpenWindow(e, canvas, painter, *ui);
  ui->msgBoxHooks.LoadSaveFile = [](Painter& pt, const std::string& f, int32_t mv, int32_t sv,
                                    int32_t rn) { pt.LoadSaveFile(f, mv, sv, rn); };

  // ----- the registry -----
  ui->windows = {winMenu.window, winPen.window, winErase.window, winShape.window, winOpen};
  // Btn_PlaySpeed joins the tool slot with the playback.
  ui->buttons = {penColor.object, eraseSize.object};
  // Everything but the tool slot (and, later, the play button) goes away during a play.
  ui->playCanHides = {menu.object,   undo.object, redo.object,   mode.object,
                      shapes.object, more.object, insert.object, remove.object};
  if (es.pageLabel) ui->playCanHides.push_back(&es.pageLabel->gameObject());
  ui->ImageLoading = loading;
  ui->Text_tip = tip;
  ui->msg_panel = msgPanel;
  btn->win_menu = winMenu.window;
  btn->win_pen_panel = winPen.window;
  btn->win_erase_panel = winErase.window;
  ui->panels = {panel};
  managerObj->SetActive(true);

  es.ui = ui;
  painter.ctx.notices = ui;
}

}  // namespace pomelu
