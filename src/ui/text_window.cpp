// The text window; see text_window.h. Main thread only.
#include "ui/text_window.h"

#include "engine/ui/input_field.h"
#include "model/localization.h"

namespace pomelu {

using engine::SceneObject;

SceneObject* BuildTextWindow(const InterfaceBuild& b) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;
  Painter* p = &b.painter;
  Dialog win = MakeDialog(b.canvas, "Win_TextInput", {900, 760}, s);
  engine::Text* title =
      MakeLabel(win.card, "Text_Title", Localized(b.engine, "titleTextInput", "Add text"),
                style::kTitleFontSize, style::kInk, engine::TextAnchor::MiddleLeft, s);
  title->gameObject().GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0.5f, 1},
                                                                   {0, -s(30)}, {s(820), s(60)});
  SceneObject* field = MakeUI(scene, "InputField_text", win.card);
  field->GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(100)},
                                                      {s(820), s(460)});
  auto* bg = field->AddComponent<engine::Image>();
  bg->set_color({1, 1, 1, 1});
  bg->set_painter(CardPicture(s(18), std::max(1.0f, s(2))));
  engine::Text* shown = MakeLabel(field, "Text", "", style::kBodyFontSize, style::kInk,
                                  engine::TextAnchor::UpperLeft, s);
  shown->gameObject().GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {s(20), s(20)},
                                                                     {-s(20), -s(20)});
  // The hint stands where the text will, until the first character is typed.
  engine::Text* hint =
      MakeLabel(field, "Text_Hint", Localized(b.engine, "textInputHint", "Type your text here"),
                style::kBodyFontSize, style::kInkMuted, engine::TextAnchor::UpperLeft, s);
  hint->gameObject().GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {s(20), s(20)},
                                                                    {-s(20), -s(20)});
  auto* input = field->AddComponent<engine::InputField>();
  input->textComponent = shown;
  input->placeholder = hint;
  input->multiLine = true;      // Return starts a new line instead of ending the input
  input->focusOnEnable = true;  // the window is opened to type in: keys go to the field at once
  p->SetTextInput(input);
  IconButton ok = MakeIconButton(win.card, "Btn_InsertTextOk", "Img/UI/ok", {0.5f, 0}, {0, 110}, s);
  OnClick(ok.button, b.managerObj, [p] { p->OnBtnInsertTextOkClick(); });
  // Closing without placing anything; the typed text stays for the next time.
  IconButton close =
      MakeIconButton(win.card, "Btn_Close_TextInput", "Img/UI/close", {1, 0}, {-90, 110}, s);
  UIManager* ui = b.ui;
  OnClick(close.button, b.managerObj, [ui] { ui->HideWindow("Win_TextInput"); });
  win.root->SetActive(false);
  return win.root;
}

}  // namespace pomelu
