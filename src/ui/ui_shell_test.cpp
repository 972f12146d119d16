// The interface shell through the real frame loop: windows and the tool slot, the Btn gates,
// the tip, the question boxes, the tool bar's wiring, the desktop keys and the icons.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <set>

#include "app/test_support.h"
#include "engine/ui/slider.h"
#include "ui/btn.h"
#include "ui/icons.h"
#include "ui/msg_box.h"
#include "ui/small_behaviours.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

using engine::Color32;
using engine::Key;
using engine::SceneObject;
using testing::Editor;

SceneObject* Obj(Editor& ed, const std::string& name) {
  // The search also finds hidden objects, which the checks for hidden windows rely on. A missing
  // name fails the test but does not stop it, so the caller may receive null.
  SceneObject* o = ed.engine->scene().FindAny(name);
  EXPECT_NE(o, nullptr) << name;
  return o;
}
// Asks for the whole chain of parents to be active, not just the object's own flag. A misspelt
// name cannot slip through an EXPECT_FALSE, because Obj has already reported it.
bool Shown(Editor& ed, const std::string& name) {
  SceneObject* o = Obj(ed, name);
  return o && o->activeInHierarchy();
}
UIManager& Ui(Editor& ed) {
  return *ed.scene.ui;
}
engine::Image* ModeIcon(Editor& ed) {
  return Obj(ed, "Btn_Erase")->Find("Icon")->GetComponent<engine::Image>();
}

// The press and the release each get a frame of their own, so the editor sees the key go down and
// come up. The modifiers are cleared before the second frame and do not leak into the next key.
void PressKey(Editor& ed, Key k, bool ctrl, bool shift = false) {
  engine::Input& in = ed.engine->input();
  in.SetModifiers(ctrl, shift);
  in.FeedKey(k, true);
  ed.driver->Frame();
  in.FeedKey(k, false);
  in.SetModifiers(false, false);
  ed.driver->Frame();
}

// ----- windows and the tool slot ---------------------------------------------------------------

TEST(UiShell, InterfaceExistsWithItsNamesAndStartsQuiet) {
  Editor ed;
  ASSERT_NE(ed.scene.ui, nullptr);
  EXPECT_EQ(&Ui(ed).gameObject(), ed.engine->scene().FindAny("UIManager"));
  // The subsystems' notices and the manager are the same object, so a tip or question they raise
  // ends up in the methods tested here.
  EXPECT_EQ(Inside(ed).ctx.notices, ed.scene.ui);
  for (const char* name : {"Btn_Undo", "Btn_Redo", "Btn_Erase", "Btn_PenColor", "Btn_ShapeTool",
                           "Btn_Menu", "Btn_More", "Text_PageNum", "Btn_Play"})
    EXPECT_TRUE(Shown(ed, name)) << name;
  for (const char* name :
       {"Btn_EraseSize", "Btn_PlaySpeed", "Win_PlaySpeed", "Win_Export", "Win_Menu", "Win_PenColor",
        "Win_EraseSize", "Win_ShapeTool", "Win_Open", "Win_TextInput", "Win_Onion", "Win_Rename",
        "Win_Import", "Win_Sound", "Text_tip", "ImageLoading", "Panel_botom_container", "Panel_msg"})
    EXPECT_FALSE(Shown(ed, name)) << name;
  EXPECT_EQ(Obj(ed, "Text_PageNum")->parent(), Obj(ed, "TopBar"));
  EXPECT_EQ(Obj(ed, "TopBar")->parent(), &ed.scene.container->gameObject());
  // The icon shows the mode a tap would switch to: the eraser while the pen is active, and the
  // brush while erasing.
  EXPECT_EQ(ModeIcon(ed)->resourcePath(), "Img/UI/erase");
  // The map holds one entry per name, so this count changes when a window is added, dropped or
  // given a name already taken.
  EXPECT_EQ(Ui(ed).windowsDic.size(), 14u);  // with Win_Export, Win_Onion, Win_Rename, Win_Import, Win_Sound
  EXPECT_TRUE(Ui(ed).MsgIsClosed());
}

TEST(UiShell, ShowingAWindowHidesTheOthers) {
  Editor ed;
  ASSERT_TRUE(ed.driver->Tap("Btn_PenColor"));
  EXPECT_TRUE(Shown(ed, "Win_PenColor"));
  // The pen window is still open here, so this tap checks that opening the menu closes it without
  // a separate hide.
  ASSERT_TRUE(ed.driver->Tap("Btn_Menu"));
  EXPECT_TRUE(Shown(ed, "Win_Menu"));
  EXPECT_FALSE(Shown(ed, "Win_PenColor"));

  Ui(ed).ShowWindow("Win_Nowhere");  // not registered: nothing changes
  EXPECT_TRUE(Shown(ed, "Win_Menu"));
  Ui(ed).HideWindow("Win_Menu");
  EXPECT_FALSE(Shown(ed, "Win_Menu"));
  // Opened directly so that CloseAllWindow has a visible window to close.
  Ui(ed).ShowWindow("Win_ShapeTool");
  Ui(ed).CloseAllWindow();
  for (const char* w : {"Win_Menu", "Win_PenColor", "Win_EraseSize", "Win_ShapeTool"})
    EXPECT_FALSE(Shown(ed, w)) << w;

  // The window's own close button hides it (HideOnly on a direct child).
  ASSERT_TRUE(ed.driver->Tap("Btn_ShapeTool"));
  ASSERT_TRUE(Shown(ed, "Win_ShapeTool"));
  ASSERT_TRUE(ed.driver->Tap("Btn_HideParent"));
  EXPECT_FALSE(Shown(ed, "Win_ShapeTool"));

  // Esc closes the open window.
  Ui(ed).ShowWindow("Win_EraseSize");
  PressKey(ed, Key::Escape, false);
  EXPECT_FALSE(Shown(ed, "Win_EraseSize"));
}

TEST(UiShell, ToolSlotShowsOneButtonAndSwapsBack) {
  Editor ed;
  UIManager& ui = Ui(ed);
  SceneObject* pen = Obj(ed, "Btn_PenColor");
  SceneObject* erase = Obj(ed, "Btn_EraseSize");
  EXPECT_EQ(ui.GetCurrentBtnName(), "Btn_PenColor");
  // Hidden by hand, which leaves no slot button shown and makes GetCurrentBtnName use its
  // fallback.
  pen->SetActive(false);
  EXPECT_EQ(ui.GetCurrentBtnName(), "Btn_PenColor");  // none shown: the first registered

  ui.ShowBtn("Btn_EraseSize");
  EXPECT_TRUE(erase->activeSelf());
  EXPECT_FALSE(pen->activeSelf());
  // No button was shown when ShowBtn ran, so this is the fallback name and not that of a visible
  // button.
  EXPECT_EQ(ui.lastButton, "Btn_PenColor");
  // This passes lastButton itself to ShowBtn, which overwrites it with "Btn_EraseSize" before the
  // lookup. Without the copy made there, the lookup would find the eraser button and the slot
  // would not change.
  ui.ShowLastBtn();
  EXPECT_TRUE(pen->activeSelf());
  EXPECT_FALSE(erase->activeSelf());
  EXPECT_EQ(ui.lastButton, "Btn_EraseSize");
  // A second call must go back the other way, which shows that each swap stores the button it
  // replaced.
  ui.ShowLastBtn();
  EXPECT_TRUE(erase->activeSelf());
  EXPECT_FALSE(pen->activeSelf());

  // An unknown name still records the shown button and changes nothing else.
  ui.ShowBtn("Btn_NoSuchButton");
  EXPECT_EQ(ui.lastButton, "Btn_EraseSize");
  EXPECT_TRUE(erase->activeSelf());

  // This manager belongs to no object and has empty lists; the name query reads nothing but the
  // button list, so it can run like this.
  UIManager bare;
  EXPECT_EQ(bare.GetCurrentBtnName(), "");
}

TEST(UiShell, ModeButtonPutsTheEraserSizeInTheSlot) {
  Editor ed;
  // One tap changes three things together: the pen's erase flag, the button in the slot and the
  // icon of the mode button.
  ASSERT_TRUE(ed.driver->Tap("Btn_Erase"));
  EXPECT_TRUE(Inside(ed).pen.erase_flag);
  EXPECT_TRUE(Shown(ed, "Btn_EraseSize"));
  EXPECT_FALSE(Shown(ed, "Btn_PenColor"));
  EXPECT_EQ(ModeIcon(ed)->resourcePath(), "Img/UI/paint");
  ASSERT_TRUE(ed.driver->Tap("Btn_EraseSize"));
  EXPECT_TRUE(Shown(ed, "Win_EraseSize"));
  // The same button leads back, and the slot must return to the pen colour button.
  ASSERT_TRUE(ed.driver->Tap("Btn_Erase"));
  EXPECT_FALSE(Inside(ed).pen.erase_flag);
  EXPECT_TRUE(Shown(ed, "Btn_PenColor"));
  EXPECT_EQ(ModeIcon(ed)->resourcePath(), "Img/UI/erase");
}

TEST(UiShell, DuplicateNamesAreReportedAndTheFirstIsKept) {
  Editor ed;
  engine::Scene& s = ed.engine->scene();
  SceneObject* a = s.CreateObject("Win_Twice");
  SceneObject* b = s.CreateObject("Win_Twice");
  SceneObject* holder = s.CreateObject("Manager");
  // Inactive while it is being set up. On an active object the component would wake before its
  // lists are filled and would register nothing.
  holder->SetActive(false);
  auto* ui = holder->AddComponent<UIManager>();
  ui->windows = {a, b};
  // The object `a` is in both lists without a clash, because windows and buttons have separate
  // maps. The null entry exercises the skipping branch.
  ui->buttons = {a, nullptr};
  ::testing::internal::CaptureStderr();
  holder->SetActive(true);  // registration happens when the object wakes
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("duplicate window name 'Win_Twice'"), std::string::npos) << err;
  EXPECT_NE(err.find("empty entry in the button list"), std::string::npos) << err;
  ASSERT_EQ(ui->windowsDic.size(), 1u);
  EXPECT_EQ(ui->windowsDic["Win_Twice"], a);
  // Both start hidden, so what ShowWindow does can be seen. `b` is not in the map, and the manager
  // neither shows nor hides it.
  b->SetActive(false);
  a->SetActive(false);
  ui->ShowWindow("Win_Twice");
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
}

// ----- Btn's gates -----------------------------------------------------------------------------

TEST(UiShell, BtnHandlersOpenTheirWindowOnlyInTheirStates) {
  Editor ed;
  engine::Scene& s = ed.engine->scene();
  // Its own small registry, so that the play-speed window, which the scene does not have yet,
  // can be asked for too.
  std::vector<SceneObject*> wins;
  for (const char* n : {"Win_Menu", "Win_PenColor", "Win_EraseSize", "Win_PlaySpeed"})
    wins.push_back(s.CreateObject(n));
  SceneObject* holder = s.CreateObject("Gates");
  holder->SetActive(false);
  auto* ui = holder->AddComponent<UIManager>();
  auto* btn = holder->AddComponent<Btn>();
  ui->windows = wins;
  btn->uimanager = ui;
  btn->painter = &ed.painter();
  btn->win_menu = wins[0];
  btn->win_pen_panel = wins[1];
  btn->win_erase_panel = wins[2];
  holder->SetActive(true);

  // Written out by hand, so a state added to the enum must be added here as well to be tested.
  const std::set<State> all = {State::play,
                               State::stop,
                               State::save,
                               State::draw,
                               State::canvasOp,
                               State::export_,
                               State::select,
                               State::paintBucket,
                               State::erase,
                               State::beginSave,
                               State::drawRectangle,
                               State::drawCircle,
                               State::drawStraightLine};
  std::set<State> notPlay = all;
  notPlay.erase(State::play);
  struct Case {
    const char* handler;
    void (Btn::*open)();
    void (Btn::*hide)();
    // Index into `wins`, whose order must match the window pointers given to `btn` above.
    size_t window;
    // The states in which the open handler may show its window; in the rest of `all` it must do
    // nothing.
    std::set<State> allowed;
  } const cases[] = {
      {"menu", &Btn::OnBtnMenuClick, &Btn::OnBtnMenu_HideClick, 0, notPlay},
      {"pen colour",
       &Btn::OnBtnPenColorPanelClick,
       &Btn::OnBtnPenColorPanel_HideClick,
       1,
       {State::stop, State::paintBucket, State::drawRectangle, State::drawCircle,
        State::drawStraightLine}},
      {"eraser size",
       &Btn::OnBtnEraseSizePanelClick,
       &Btn::OnBtnEraseSizePanel_HideClick,
       2,
       {State::stop}},
      {"play speed",
       &Btn::OnBtnPlaySpeedPanelClick,
       &Btn::OnBtnPlaySpeedPanel_HideClick,
       3,
       {State::play}},
  };
  // Four handlers in 13 states give 52 rounds, each starting with every window hidden so that no
  // result carries over.
  for (const Case& c : cases)
    for (State st : all) {
      for (auto* w : wins) w->SetActive(false);
      // Set directly, since reaching each state through real actions would test much more than the
      // gate.
      Inside(ed).ctx.gameState.state = st;
      (btn->*c.open)();
      // The count is 0 or 1, so the check works both ways: a window that opens in a forbidden
      // state fails just like one that stays shut in an allowed state.
      EXPECT_EQ(wins[c.window]->activeSelf(), c.allowed.count(st) == 1)
          << c.handler << " in " << StateName(st);
      // Shown by hand so that the hide handler has something to hide even where opening was
      // refused. Hiding must work in every state.
      wins[c.window]->SetActive(true);
      (btn->*c.hide)();
      EXPECT_FALSE(wins[c.window]->activeSelf()) << c.handler << " hide";
    }
}

TEST(UiShell, QuitButtonInTheMenuQuits) {
  Editor ed;
  // The quit button is inside the menu window, so the menu has to be open before it can be tapped.
  ASSERT_TRUE(ed.driver->Tap("Btn_Menu"));
  EXPECT_FALSE(ed.engine->quitRequested());
  ASSERT_TRUE(ed.driver->Tap("Btn_Close"));
  // Quitting is a request that can be read from the engine, so the test goes on running after the
  // tap.
  EXPECT_TRUE(ed.engine->quitRequested());
}

// ----- the tip -------------------------------------------------------------------------------

// Shows the tip from its Update, as a routine or a tool would in the middle of a frame.
class TipInUpdate : public engine::Behaviour {
 public:
  // Must be set before `fire`, as Update uses it without a check.
  UIManager* ui = nullptr;
  bool fire = false;
  void Update() override {
    if (fire) ui->ShowMsg("开始导出");
    // Cleared after use, so the tip is raised in one frame and not renewed in each later one,
    // which would keep it open.
    fire = false;
  }
};

TEST(UiShell, TipHidesItselfAfter500ShownFrames) {
  Editor ed;
  UIManager& ui = Ui(ed);
  ui.ShowMsg("开始保存");
  EXPECT_EQ(ui.Text_tip->text(), "开始保存");
  EXPECT_FALSE(ui.MsgIsClosed());
  // Stops one frame short of the limit: the tip must still be there after 499 frames and be gone
  // after the 500th, which pins the count from both sides.
  ed.driver->Frame(499);
  EXPECT_FALSE(ui.MsgIsClosed());
  ed.driver->Frame();
  EXPECT_TRUE(ui.MsgIsClosed());

  // Hidden by other means, the count goes on where it stopped.
  ui.ShowMsg("保存完成");
  ed.driver->Frame(100);
  ui.Text_tip->gameObject().SetActive(false);
  // These 50 frames must not count. The shown frames are 100 before and 399 after, 499 together,
  // so one more closes the tip.
  ed.driver->Frame(50);
  ui.ShowMsg("保存完成");
  ed.driver->Frame(399);
  EXPECT_FALSE(ui.MsgIsClosed());
  ed.driver->Frame();
  EXPECT_TRUE(ui.MsgIsClosed());

  // A tip shown for the first time from another behaviour's Update still lasts its full count.
  Editor fresh;
  auto* shower = fresh.engine->scene().CreateObject("Shower")->AddComponent<TipInUpdate>();
  shower->ui = fresh.scene.ui;
  shower->fire = true;
  // Together with the 497 below this makes 499 frames, after which the tip must still be open.
  fresh.driver->Frame(2);
  EXPECT_FALSE(Ui(fresh).MsgIsClosed());
  fresh.driver->Frame(497);
  EXPECT_FALSE(Ui(fresh).MsgIsClosed());
  // Two frames instead of one, reaching 501. The tip appears in the middle of a frame, and whether
  // that frame counts depends on the order of the updates.
  fresh.driver->Frame(2);
  EXPECT_TRUE(Ui(fresh).MsgIsClosed());
}

TEST(UiShell, ChineseTipRendersWithRealGlyphs) {
  const std::string tipText = "开始保存";
  auto font = engine::Font::Default();
  ASSERT_TRUE(font->ok());
  cairo_matrix_t size, ctm;
  // cairo needs some size to make a scaled font; the glyph lookup below does not depend on it.
  cairo_matrix_init_scale(&size, 40, 40);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_scaled_font_t* sf = cairo_scaled_font_create(font->face(), &size, &ctm, opts);
  // Gives the FreeType face behind the cairo font. It has to be unlocked before the scaled font is
  // destroyed.
  FT_Face face = cairo_ft_scaled_font_lock_face(sf);
  ASSERT_NE(face, nullptr);
  // Index 0 is the missing-glyph symbol, so a font without these characters fails here and not
  // just in the pixel counts below.
  for (char32_t cp : {U'开', U'始', U'保', U'存'})
    EXPECT_NE(FT_Get_Char_Index(face, cp), 0u) << "U+" << std::hex << uint32_t(cp);
  cairo_ft_scaled_font_unlock_face(sf);
  cairo_scaled_font_destroy(sf);
  cairo_font_options_destroy(opts);

  // The width of 540 is repeated in the pixel index below; the two must change together.
  Editor ed(540, 1080);
  Ui(ed).ShowMsg(tipText);
  ed.driver->Frame();
  engine::Box box = Ui(ed).Text_tip->rectTransform()->ScreenBox();
  ASSERT_FALSE(box.empty());
  auto px = ed.driver->ScreenPixels();
  int light = 0, dark = 0;
  // Starts and ends a little inside the box, which keeps its blended outer pixels out of the
  // counts.
  for (int y = int(box.y0) + 1; y < int(box.y1) - 1; ++y)
    for (int x = int(box.x0) + 1; x < int(box.x1) - 1; ++x) {
      const Color32& c = px[size_t(y) * 540 + x];
      // The comparisons add 0 or 1. Half-tones at the glyph edges, between the two limits, count
      // as neither light nor dark.
      light += c.r > 200 && c.g > 200 && c.b > 200;
      dark += c.r < 80 && c.g < 80 && c.b < 80;
    }
  EXPECT_GT(light, 150);   // the glyphs' strokes, light on the pill
  EXPECT_GT(dark, light);  // on a dark pill
  // The pill fits its text: wider than the four glyphs, far narrower than the screen.
  EXPECT_GT(box.x1 - box.x0, 4 * 44 * 0.5);
  // The two bounds are 4 * 44 * 0.5 = 88 and 400 pixels, on a screen 540 wide.
  EXPECT_LT(box.x1 - box.x0, 400);
}

// ----- question boxes ------------------------------------------------------------------------

TEST(UiShell, OneUseBoxCallsItsDelegateAndIsDestroyed) {
  Editor ed;
  UIManager& ui = Ui(ed);
  ui.ShowMsgBox("继续？", nullptr, {}, nullptr, {});
  // An instance gets the template's name with "(Clone)" added, which is how the box is found here.
  SceneObject* box = Obj(ed, "msg_box_ex(Clone)");
  ASSERT_NE(box, nullptr);
  // The box is destroyed by the answer, which would leave the plain pointer dangling. The
  // reference can still be asked afterwards and then reads as false.
  engine::ObjectRef ref = box->ref();
  EXPECT_TRUE(box->activeInHierarchy());
  EXPECT_EQ(box->parent(), Obj(ed, "Canvas"));
  EXPECT_EQ(box->GetComponent<MsgBoxEx>()->text->text(), "继续？");

  // The dimmed backdrop takes the touches that would have drawn.
  ed.driver->Drag(0, {20, 120}, {100, 120}, 10);
  EXPECT_TRUE(ed.page().elements.empty());

  ASSERT_TRUE(ed.driver->Tap("Btn_Cancel"));
  EXPECT_FALSE(ref);  // no delegate: it only disappears

  std::string got;
  int cancels = 0;
  // The value must be a real std::string. A bare literal would be stored as a char pointer, and
  // the any_cast in the delegate would throw.
  ui.ShowMsgBox(
      "打开？", [&](const std::any& a) { got = std::any_cast<std::string>(a); },
      std::string("File2024"), [&](const std::any&) { ++cancels; }, {});
  // The first box is gone by now, so the same name leads to the new one.
  ref = Obj(ed, "msg_box_ex(Clone)")->ref();
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  EXPECT_EQ(got, "File2024");
  // Answering with OK must not run the cancel delegate as well.
  EXPECT_EQ(cancels, 0);
  EXPECT_FALSE(ref);
}

TEST(UiShell, SharedBoxIsMadeOnceAndActsOnItsType) {
  Editor ed;
  UIManager& ui = Ui(ed);
  int tutorials = 0;
  std::vector<std::string> deleted;
  // Replaces the real action with a counter, so OK can be checked without starting the tutorial.
  ui.msgBoxHooks.Tutorial = [&](Painter&) { ++tutorials; };

  // The 0 comes back at once and is not the answer; that arrives later through the hook, when OK
  // is tapped.
  EXPECT_EQ(ui.MsgBox("要看教程吗？"), 0);
  SceneObject* box = Obj(ed, "Msg_box(Clone)");
  ASSERT_NE(box, nullptr);
  // The manager keeps the instance it made, which is what allows the next question to use it
  // again.
  EXPECT_EQ(ui.msg_box, box);
  EXPECT_TRUE(box->activeInHierarchy());
  auto* mb = box->GetComponent<MsgBox>();
  EXPECT_EQ(mb->type, 2);
  EXPECT_EQ(mb->msg->text(), "要看教程吗？");
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  EXPECT_EQ(tutorials, 1);
  EXPECT_FALSE(box->activeSelf());

  ui.MsgBox("again");
  int instances = 0;
  // Counts the boxes under the canvas after the second question. Two would mean that a new one was
  // made instead of the hidden one being reused.
  for (SceneObject* c : Obj(ed, "Canvas")->children()) instances += c->name() == "Msg_box(Clone)";
  EXPECT_EQ(instances, 1);
  ASSERT_TRUE(ed.driver->Tap("Btn_Cancel"));
  // Still 1 from the first question: Cancel hides the box without running the hook.
  EXPECT_EQ(tutorials, 1);
  EXPECT_FALSE(box->activeSelf());

  // A delete question: without the project storage the item stays; with it the item goes.
  ui.msgBoxHooks.DeleteSaveFile = nullptr;
  ui.msgBoxHooks.ClearSenderPressed = nullptr;
  SceneObject* item = ed.engine->scene().CreateObject("Image_bg(Clone)");
  // The fields of a delete question are filled in by hand: type 0, the project's file name and the
  // list item that asks.
  mb->type = 0;
  mb->filename = "File20240101";
  mb->sender = item->ref();
  box->SetActive(true);
  ::testing::internal::CaptureStderr();
  // With no delete hook set, OK logs a message and leaves the item alone.
  mb->OnBtnOkClick();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("deleting a project"), std::string::npos);
  EXPECT_FALSE(item->destroyed());
  // The deletion takes frames: the hook gets the asking item, to remove it once the project is
  // gone, and the box lets go of it.
  engine::ObjectRef handed;
  ui.msgBoxHooks.DeleteSaveFile = [&](Painter&, const std::string& f, engine::ObjectRef s) {
    deleted.push_back(f);
    handed = s;
  };
  engine::ObjectRef itemRef = item->ref();
  // The previous OK hid the box, so it is shown again before the second answer.
  box->SetActive(true);
  mb->OnBtnOkClick();
  EXPECT_EQ(deleted, std::vector<std::string>{"File20240101"});
  EXPECT_EQ(handed, itemRef);
  // Letting go of the item keeps a later question from acting on it.
  EXPECT_FALSE(mb->sender);
  EXPECT_FALSE(box->activeSelf());
}

// ----- the tool bar's wiring -----------------------------------------------------------------

TEST(UiShell, UndoAndRedoButtonsTakeTheStrokeOffAndBack) {
  Editor ed;
  ed.driver->Drag(0, {20, 100}, {100, 100}, 10);
  ASSERT_EQ(ed.page().elements.size(), 1u);
  // Taken before the undo, which empties the list. The stroke object itself stays alive but
  // hidden, so redo can bring back the same one.
  engine::ObjectRef stroke = ed.page().elements.back();
  ASSERT_TRUE(ed.driver->Tap("Btn_Undo"));
  EXPECT_FALSE(stroke->activeSelf());
  EXPECT_TRUE(ed.page().elements.empty());
  // The pixels are checked as well as the list, since a stroke could leave the list and still be
  // visible on the page.
  EXPECT_EQ(ed.CountInked(0), 0);
  ASSERT_TRUE(ed.driver->Tap("Btn_Redo"));
  EXPECT_TRUE(stroke->activeSelf());
  EXPECT_GT(ed.CountInked(0), 0);
  // The taps drew nothing of their own.
  EXPECT_EQ(ed.page().elements.size(), 1u);
}

TEST(UiShell, ShapeToolWindowChoosesATool) {
  Editor ed;
  // The panel is opened first so that the next tap has something to close.
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  EXPECT_TRUE(Shown(ed, "Panel_botom_container"));
  ASSERT_TRUE(ed.driver->Tap("Btn_ShapeTool"));
  EXPECT_TRUE(Shown(ed, "Win_ShapeTool"));
  EXPECT_FALSE(Shown(ed, "Panel_botom_container"));  // tool buttons close the panel
  ASSERT_TRUE(ed.driver->Tap("Btn_DrawRectangle"));
  EXPECT_EQ(ed.state(), State::drawRectangle);
  EXPECT_FALSE(Shown(ed, "Win_ShapeTool"));
  // The whole drag makes one shape, so a single element is expected however many moves it
  // contains.
  ed.driver->Drag(0, {30, 80}, {90, 160}, 10);
  EXPECT_EQ(ed.page().elements.size(), 1u);
}

TEST(UiShell, PenWindowSetsColourAndWidth) {
  Editor ed;
  Painter& p = ed.painter();
  ASSERT_TRUE(ed.driver->Tap("Btn_PenColor"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Swatch2"));
  // Compared as 8-bit colours, which avoids exact comparison of the floating-point channels.
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), (Color32{214, 56, 64, 255}));
  // Gives the slot button a frame to take over the new pen colour before its icon is read.
  ed.driver->Frame();
  engine::Color shown =
      Obj(ed, "Btn_PenColor")->Find("Icon")->GetComponent<engine::Image>()->color();
  EXPECT_EQ(shown.ToColor32(), (Color32{214, 56, 64, 255}));  // the slot shows the pen colour
  EXPECT_TRUE(Inside(p).pen.custom_color_queue.empty());      // swatches are not custom colours

  // The window stays open and just the state changes: the same swatches now set the paint bucket's
  // colour, and the line colour must keep its value from before.
  Inside(p).ctx.gameState.state = State::paintBucket;
  ASSERT_TRUE(ed.driver->Tap("Btn_Swatch6"));
  EXPECT_EQ(Inside(p).pen.paintBucket_color.ToColor32(), (Color32{44, 110, 214, 255}));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), (Color32{214, 56, 64, 255}));
  Inside(p).ctx.gameState.state = State::stop;

  // The size slider: a press jumps to the point, a drag follows the finger.
  auto* slider = Obj(ed, "Slider_PenSize")->GetComponent<engine::Slider>();
  engine::Box b = slider->rectTransform()->ScreenBox();
  float cy = float(b.y0 + b.y1) / 2;
  // Presses in the middle and drags 20 pixels past the right end. The value must stop at 1, and
  // the full slider gives a line width of 0.1.
  ed.driver->Drag(1, {float(b.x0 + b.x1) / 2, cy}, {float(b.x1) + 20, cy}, 8);
  EXPECT_FLOAT_EQ(slider->value(), 1);
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.1f);
  // A press 5 pixels left of the slider's box. The value is not checked here, just that no stroke
  // starts on the page behind the window.
  ed.driver->Down(1, {float(b.x0) - 5, cy});
  ed.driver->Frame();
  ed.driver->Up(1);
  ed.driver->Frame();
  EXPECT_TRUE(ed.page().elements.empty());  // none of this drew on the canvas
}

TEST(UiShell, KeysUndoAndRedo) {
  Editor ed;
  ed.driver->Drag(0, {20, 100}, {100, 100}, 10);
  ed.driver->Drag(0, {20, 140}, {100, 140}, 10);
  ASSERT_EQ(ed.page().elements.size(), 2u);
  // The element count runs 2, 1, 1, 0, 1, 2 through the keys that follow.
  PressKey(ed, Key::Z, true);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  PressKey(ed, Key::Z, false);  // without Ctrl: nothing
  EXPECT_EQ(ed.page().elements.size(), 1u);
  PressKey(ed, Key::Z, true);
  EXPECT_EQ(ed.page().elements.size(), 0u);
  // The last argument is Shift: Ctrl+Shift+Z is redo, as is Ctrl+Y below.
  PressKey(ed, Key::Z, true, true);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  PressKey(ed, Key::Y, true);
  EXPECT_EQ(ed.page().elements.size(), 2u);

  // Not while a stroke still follows the finger.
  ed.driver->Down(0, {20, 180});
  ed.driver->Frame();
  ed.driver->Move(0, {60, 180});
  ed.driver->Frame();
  // Makes sure that the stroke is really under way; otherwise the key press below would test an
  // ordinary undo.
  ASSERT_EQ(ed.state(), State::draw);
  PressKey(ed, Key::Z, true);
  ed.driver->Move(0, {100, 180});
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame(2);
  // Two earlier strokes and the one just finished. An undo accepted in the middle of the stroke
  // would have left fewer.
  EXPECT_EQ(ed.page().elements.size(), 3u);
}

TEST(UiShell, PlayHiddenSetLeavesTheToolSlot) {
  Editor ed;
  Ui(ed).ShowPlayCanHideUI(false);
  for (const char* n : {"Btn_Menu", "Btn_Undo", "Btn_Redo", "Btn_Erase", "Btn_ShapeTool",
                        "Btn_More", "Text_PageNum"})
    EXPECT_FALSE(Shown(ed, n)) << n;
  // The pen button is not part of playCanHides, so it must survive the call.
  EXPECT_TRUE(Shown(ed, "Btn_PenColor"));
  // Shows every object of the set, whatever its state was before it was hidden.
  Ui(ed).ShowPlayCanHideUI(true);
  EXPECT_TRUE(Shown(ed, "Btn_Undo"));
}

// ----- loading indicator ---------------------------------------------------------------------

TEST(UiShell, LoadingIndicatorSwallowsTouchesAndSpinsEveryFourthFrameAt30Fps) {
  Editor ed;
  Ui(ed).ShowLoading(true);
  EXPECT_TRUE(Shown(ed, "ImageLoading"));
  // The same kind of drag draws a stroke when nothing covers the page.
  ed.driver->Drag(0, {20, 120}, {100, 120}, 10);
  EXPECT_TRUE(ed.page().elements.empty());
  Ui(ed).ShowLoading(false);
  EXPECT_FALSE(Shown(ed, "ImageLoading"));

  // A fresh spinner at about 33 frames per second: a step once more than 0.1 s has gathered,
  // the excess dropped, so every fourth frame (keeping the excess would step on frames 4, 7, 10).
  Editor fresh;
  Ui(fresh).ShowLoading(true);
  SceneObject* spinner = Obj(fresh, "ImageLoading")->Find("Spinner");
  ASSERT_NE(spinner, nullptr);
  ASSERT_NE(spinner->GetComponent<RotateSelf>(), nullptr);
  // A second driver on the same engine, with a fixed step of 0.03 s per frame.
  engine::HeadlessDriver at33(*fresh.engine, 0.03);
  std::vector<float> angles;
  for (int i = 0; i < 12; ++i) {
    at33.Frame();
    angles.push_back(spinner->localRotationZ());
  }
  // The time gathered is 0.03, 0.06, 0.09 and then 0.12, which passes 0.1 on the fourth frame: one
  // step of -45 degrees, and the count starts again from 0. The steps therefore fall on frames 4,
  // 8 and 12.
  EXPECT_EQ(angles, (std::vector<float>{0, 0, 0, -45, -45, -45, -45, -90, -90, -90, -90, -135}));
  // Hidden, it keeps its count; shown again, it goes on from there.
  Ui(fresh).ShowLoading(false);
  // If these ten hidden frames counted, the 14 frames up to the check would give three steps. One
  // step, from -135 to -180, shows that they do not.
  at33.Frame(10);
  Ui(fresh).ShowLoading(true);
  at33.Frame(4);
  EXPECT_EQ(spinner->localRotationZ(), -180);
}

// ----- icons ---------------------------------------------------------------------------------

TEST(UiShell, EveryIconDrawsSomething) {
  // The icons are registered in a resource table of their own, so no editor is needed to draw
  // them.
  engine::Resources res;
  RegisterIcons(res);
  for (const char* name :
       {"paint", "erase", "undo", "redo", "menu", "more", "close", "ok", "quit", "reset_view",
        "shapes", "straight_line", "rectangle", "circle", "pen_color", "erase_size", "loading"}) {
    std::string path = std::string("Img/UI/") + name;
    const engine::VectorPicture* pic = res.Picture(path);
    ASSERT_NE(pic, nullptr) << path;
    // A new cairo image surface is fully transparent, so every pixel with some alpha was drawn by
    // the icon.
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
    cairo_t* cr = cairo_create(surf);
    engine::Box r;
    // The box grows to hold the points added to it, so these two corners make it the full 120 by
    // 120 square.
    r.Add(0, 0);
    r.Add(120, 120);
    (*pic)(cr, r, {0.2f, 0.2f, 0.2f, 1});
    cairo_destroy(cr);
    // cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surf);
    const unsigned char* d = cairo_image_surface_get_data(surf);
    // The stride is the length of a row in bytes as chosen by cairo, and may be more than 4 * 120.
    int stride = cairo_image_surface_get_stride(surf), inked = 0, edge = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if (d[y * stride + 4 * x + 3] > 0) {
          ++inked;
          // Counts ink in the outer 20 pixels on each side; an icon has to fit in the 80 by 80
          // square from 20 to 99.
          edge += x < 20 || x >= 100 || y < 20 || y >= 100;  // icons keep inside their button
        }
    cairo_surface_destroy(surf);
    EXPECT_GT(inked, 100) << path;
    EXPECT_EQ(edge, 0) << path;
  }
}

}  // namespace
}  // namespace pomelu
