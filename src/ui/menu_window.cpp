// The menu window and the rename window it opens; help and the other rarely used commands take
// their places beside quit. Main thread only.
//
// The menu at the 1080-pixel reference width:
//
//   +--------------------------------------------------+
//   | Menu                                         [x] |
//   |  [new]       [rename]      [quit]                |
//   |  New project  Rename       Quit       version    |
//   +--------------------------------------------------+
#include "ui/menu_window.h"

#include "engine/engine.h"
#include "engine/ui/input_field.h"
#include "model/localization.h"
#include "ui/version_label.h"

namespace pomelu {

namespace {

// An icon button with its label under it, at `x` reference pixels from the sheet's left edge.
IconButton LabelledButton(const InterfaceBuild& b, engine::SceneObject* parent, const char* name,
                          const char* icon, float x, const char* key, const char* fallback) {
  const UiScale s = b.s;
  IconButton button = MakeIconButton(parent, name, icon, {0, 0.5f}, {x, 20}, s);
  // Skips the four characters of "Btn_", so "Btn_Rename" gets the label "Text_Rename". A name
  // passed here needs a prefix of exactly that length.
  engine::Text* label =
      MakeLabel(parent, std::string("Text_") + (name + 4), Localized(b.engine, key, fallback), 34,
                style::kInkMuted, engine::TextAnchor::MiddleCenter, s);
  // The label is centred on the same x as its button. Callers space their buttons 260 apart and a
  // label is 240 wide, so neighbours keep a gap of 20: around 130 and 390 the labels span 10 to
  // 250 and 270 to 510.
  label->rectTransform()->Place({0, 0.5f}, {0.5f, 0.5f}, {s(x), s(-62)}, {s(240), s(50)});
  return button;
}

}  // namespace

engine::SceneObject* BuildMenuWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  // The click handlers outlive this call, so they capture pointers copied out of `b` and not the
  // reference itself.
  Btn* btn = b.btn;
  Painter* p = &b.painter;
  Sheet win = MakeBottomSheet(b.container, "Win_Menu", Localized(b.engine, "titleMenu", "Menu"),
                              200, kSheetBottom, s);
  IconButton create = LabelledButton(b, win.content, "Btn_NewProject", "Img/UI/page_add", 130,
                                     "newProject", "New project");
  OnClick(create.button, b.managerObj, [p] { p->OnBtnNewProjectClick(); });
  IconButton rename =
      LabelledButton(b, win.content, "Btn_Rename", "Img/UI/paint", 390, "rename", "Rename");
  OnClick(rename.button, b.managerObj, [p] { p->OnBtnRenameClick(); });
  IconButton quit = LabelledButton(b, win.content, "Btn_Close", "Img/UI/quit", 650, "quit", "Quit");
  OnClick(quit.button, b.managerObj, [btn] { btn->OnBtnCloseClick(); });
  engine::Text* version = MakeLabel(win.content, "Text_Version", "", 30, style::kInkMuted,
                                    engine::TextAnchor::MiddleRight, s);
  // Anchor and pivot are both the bottom right corner, so the offsets are insets: 40 in from the
  // right edge and 16 up from the bottom.
  version->rectTransform()->Place({1, 0}, {1, 0}, {s(-40), s(16)}, {s(300), s(44)});
  version->gameObject().AddComponent<UpdateVersion>();
  return win.window;
}

engine::SceneObject* BuildRenameWindow(const InterfaceBuild& b) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;
  Painter* p = &b.painter;
  UIManager* ui = b.ui;
  Dialog win = MakeDialog(b.canvas, "Win_Rename", {900, 520}, s);
  engine::Text* title =
      MakeLabel(win.card, "Text_Title", Localized(b.engine, "titleRename", "Name the project"),
                style::kTitleFontSize, style::kInk, engine::TextAnchor::MiddleLeft, s);
  title->rectTransform()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(30)}, {s(820), s(60)});
  engine::SceneObject* field = MakeUI(scene, "InputField_name", win.card);
  // Measured down from the card's top: the title takes 30 to 90 and the field 110 to 220, which
  // leaves 20 between them.
  field->GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(110)},
                                                      {s(820), s(110)});
  auto* bg = field->AddComponent<engine::Image>();
  bg->set_color({1, 1, 1, 1});
  // The lower bound matters on small screens: at a scale of 0.4, 2 reference pixels would come to
  // 0.8, and 1 is used instead.
  bg->set_painter(CardPicture(s(18), std::max(1.0f, s(2))));
  engine::Text* shown = MakeLabel(field, "Text", "", style::kBodyFontSize, style::kInk,
                                  engine::TextAnchor::MiddleLeft, s);
  // The right inset is negative because it is counted from the right edge. The hint below uses the
  // same insets, font size and alignment, so typed text starts just where the hint stood.
  shown->rectTransform()->Stretch({0, 0}, {1, 1}, {s(20), 0}, {-s(20), 0});
  engine::Text* hint =
      MakeLabel(field, "Text_Hint", Localized(b.engine, "renameHint", "The project's name"),
                style::kBodyFontSize, style::kInkMuted, engine::TextAnchor::MiddleLeft, s);
  hint->rectTransform()->Stretch({0, 0}, {1, 1}, {s(20), 0}, {-s(20), 0});
  auto* input = field->AddComponent<engine::InputField>();
  input->textComponent = shown;
  input->placeholder = hint;
  input->focusOnEnable = true;  // opened to type in
  // Shown with the name the project has now; a refused name keeps the window open to mend it.
  engine::SceneObject* root = win.root;
  IconButton ok = MakeIconButton(win.card, "Btn_RenameOk", "Img/UI/ok", {0.5f, 0}, {0, 110}, s);
  // The window is hidden by name, so the string here and in the close handler has to stay the same
  // as the one given to MakeDialog.
  OnClick(ok.button, b.managerObj, [p, ui, input] {
    if (p->RenameProject(input->text())) ui->HideWindow("Win_Rename");
  });
  IconButton close =
      MakeIconButton(win.card, "Btn_Close_Rename", "Img/UI/close", {1, 0}, {-90, 110}, s);
  // Closing never calls RenameProject, so what was typed is dropped, and the next opening fills
  // the field afresh.
  OnClick(close.button, b.managerObj, [ui] { ui->HideWindow("Win_Rename"); });
  // Sits on the root, the object that is switched on and off, so that its OnEnable runs with each
  // opening. Set comes before the root is hidden, so both pointers are in place by the first
  // opening.
  root->AddComponent<RenameFieldFill>()->Set(input, p);
  root->SetActive(false);
  return root;
}

void RenameFieldFill::OnEnable() {
  // Both pointers are null until Set has run, and an enable before that leaves the field as it is.
  // Otherwise the field's text is replaced whole, including anything left from an earlier opening.
  if (field && painter) field->set_text(painter->projectNameGiven());
}

}  // namespace pomelu
