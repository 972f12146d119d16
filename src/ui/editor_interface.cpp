// The editor's interface, built bar by bar and window by window in a fixed order, then
// registered in the UIManager. Main thread only.
#include "ui/editor_interface.h"

#include "ui/bottom_bar.h"
#include "ui/color_picker_window.h"
#include "ui/handle_frame.h"
#include "ui/icons.h"
#include "ui/import_window.h"
#include "ui/interface_build.h"
#include "ui/keyboard_shortcuts.h"
#include "ui/layer_window.h"
#include "ui/menu_window.h"
#include "ui/more_panel.h"
#include "ui/msg_box.h"
#include "ui/notices_widgets.h"
#include "ui/onion_window.h"
#include "ui/open_window.h"
#include "ui/page_strip.h"
#include "ui/panel_icons.h"
#include "ui/paper_frame.h"
#include "ui/pen_windows.h"
#include "ui/sound_window.h"
#include "ui/play_controls.h"
#include "ui/selection_ui.h"
#include "ui/shape_window.h"
#include "ui/text_window.h"
#include "ui/tool_buttons.h"
#include "ui/top_bar.h"
#include "ui/tutorial_window.h"

namespace pomelu {

using engine::SceneObject;

UIManager* BuildEditorInterface(engine::Engine& e, const InterfaceRoots& roots, Painter& painter) {
  engine::Scene& scene = e.scene();
  RegisterIcons(e.resources());
  RegisterPanelIcons(e.resources());
  RegisterMsgBoxTemplates(scene);
  SceneObject* canvas = roots.canvas;
  SceneObject* container = roots.container ? &roots.container->gameObject() : canvas;

  // The manager and its companions live on one object, created inactive so that every field is
  // set before it wakes (its registries are built then).
  SceneObject* managerObj = scene.CreateObject("UIManager");
  managerObj->SetActive(false);
  auto* ui = managerObj->AddComponent<UIManager>();
  auto* btn = managerObj->AddComponent<Btn>();
  auto* keys = managerObj->AddComponent<KeyboardShortcuts>();
  btn->uimanager = ui;
  btn->painter = &painter;
  keys->uimanager = ui;
  keys->painter = &painter;

  const InterfaceBuild b{
      e, UiScale::ForWidth(e.screenWidth()), painter, managerObj, ui, btn, canvas, container};
  TopBar top = BuildTopBar(b, roots.pageLabel);
  BottomBar bottom = BuildBottomBar(b);
  ToolButtons tools = BuildToolButtons(b, bottom.more.object->parent());
  selection::ObjectOpt* handles = BuildHandleFrame(b);
  painter.SetHandleFrame(handles);
  PageStrip* pageStrip = BuildPageStrip(b);
  SceneObject* morePanel = BuildMorePanel(b, bottom.more);
  BuildPageStripButton(b, pageStrip, morePanel);
  SceneObject* winMenu = BuildMenuWindow(b);
  PenWindows pen = BuildPenWindows(b);
  SceneObject* winShape = BuildShapeWindow(b);
  SceneObject* winLayer = BuildLayerWindow(b);
  SceneObject* winColorPanel = BuildColorPickerWindow(b);
  IconButton layerButton = BuildLayerButton(b, top.menu.object->parent());
  BuildHelpButton(b, morePanel);
  BuildSelectionUi(b, morePanel);
  SceneObject* winOnion = BuildOnionWindow(b);
  BuildOnionButton(b, morePanel);
  SceneObject* winImport = BuildImportWindow(b);
  BuildImportButton(b, morePanel);
  SceneObject* winSound = BuildSoundWindow(b);
  BuildSoundButton(b, morePanel->Find("Panel_pageOps"));
  SceneObject* winText = BuildTextWindow(b);
  SceneObject* winRename = BuildRenameWindow(b);
  SceneObject* tutorialRoot = BuildTutorial(b);
  NoticeWidgets notices = BuildNoticeWidgets(b);
  PlayControls play = BuildPlayControls(b);
  AddPaperFrame(canvas, painter, e.screenWidth(), e.screenHeight());

  // The open window: the saved projects; a tap opens one, a long press deletes it.
  SceneObject* winOpen = BuildOpenWindow(e, canvas, painter, *ui);
  ui->msgBoxHooks.LoadSaveFile = [](Painter& pt, const std::string& f, int32_t mv, int32_t sv,
                                    int32_t rn) { pt.LoadSaveFile(f, mv, sv, rn); };

  ui->windows = {winMenu, pen.penColor, pen.eraseSize, winShape, winOpen};
  ui->windows.push_back(winLayer);
  ui->windows.push_back(play.speedWindow);
  ui->windows.push_back(play.exportWindow);
  ui->windows.push_back(winColorPanel);
  // The tool slot's button group: showing one of them hides the others.
  ui->buttons = {bottom.penColor.object, bottom.eraseSize.object};
  if (play.playSpeed) ui->buttons.push_back(play.playSpeed);
  // Everything but the tool slot goes away during a play.
  ui->playCanHides = {top.menu.object,      top.undo.object,      top.redo.object,
                      bottom.mode.object,   bottom.shapes.object, bottom.more.object,
                      bottom.insert.object, bottom.remove.object, tools.bucket.object, tools.select.object,
                      tools.text.object};
  ui->playCanHides.push_back(layerButton.object);
  // Page turning goes too (pages do not turn during a play).
  for (const char* n : {"Btn_Previous", "Btn_Next"})
    if (SceneObject* o = container->Find("TopBar/" + std::string(n))) ui->playCanHides.push_back(o);
  if (roots.pageLabel) ui->playCanHides.push_back(&roots.pageLabel->gameObject());
  // The handles leave the play's screen and come back after it, as they were.
  if (handles) ui->playCanHides.push_back(handles->gameObject().parent());
  ui->ImageLoading = notices.loading;
  ui->Text_tip = notices.tip;
  ui->msg_panel = notices.msgPanel;
  btn->win_menu = winMenu;
  btn->win_pen_panel = pen.penColor;
  btn->win_erase_panel = pen.eraseSize;
  ui->panels = {morePanel};
  ui->windows.push_back(winText);
  ui->windows.push_back(winOnion);
  ui->windows.push_back(winSound);
  ui->windows.push_back(winRename);
  ui->windows.push_back(winImport);
  LabelMorePanel(b, morePanel);
  AimTutorial(b, tutorialRoot);
  managerObj->SetActive(true);

  painter.SetNotices(ui);
  return ui;
}

}  // namespace pomelu
