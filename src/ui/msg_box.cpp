// The question boxes and their templates. Main thread only.
#include "ui/msg_box.h"

#include "editor/painter.h"
#include "engine/platform/log.h"
#include "model/localization.h"
#include "ui/ui_manager.h"
#include "ui/widget_factory.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr engine::Vec2 kCardSize{880, 560};
constexpr float kTextWidth = 760;
constexpr float kTextHeight = 320;
constexpr float kAnswerButtonSize = 140;
constexpr float kAnswerSpacing = 150;       // from the card's centre line to each answer button
constexpr float kLabelledAnswerY = 150;     // the answers' centres when labels stand under them
constexpr float kThreeAnswerSpacing = 260;  // from the centre line to the outer of three answers

struct BoxParts {
  SceneObject* root = nullptr;
  engine::Text* text = nullptr;
  IconButton ok, cancel, discard;
  SceneObject* card = nullptr;
  std::vector<SceneObject*> labels;  // under cancel, discard and OK
  std::vector<SceneObject*> lifted;  // cancel and OK, raised when the labels show
};

// The three answers to unsaved work, each named under its button.
void AddDiscard(BoxParts& b, engine::Scene& scene, SceneObject* card) {
  UiScale s = UiScale::For(scene);
  // With labels under them, the answers stand a little higher.
  const float y = kLabelledAnswerY;
  for (IconButton* btn : {&b.cancel, &b.ok}) b.lifted.push_back(btn->object);
  b.discard = MakeIconButton(card, "Btn_Discard", "Img/UI/page_delete", {0.5f, 0}, {0, y}, s,
                             kAnswerButtonSize);
  b.discard.object->SetActive(false);
  // The texts are set when the box is shown with three answers.
  struct Label {
    const char* name;
    float x;
  };
  for (const Label& l : {Label{"Text_Cancel", -kThreeAnswerSpacing}, Label{"Text_Discard", 0},
                         Label{"Text_Save", kThreeAnswerSpacing}}) {
    engine::Text* t =
        MakeLabel(card, l.name, "", 34, style::kInkMuted, engine::TextAnchor::MiddleCenter, s);
    t->rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {s(l.x), s(40)}, {s(240), s(50)});
    t->gameObject().SetActive(false);
    b.labels.push_back(&t->gameObject());
  }
}

BoxParts MakeBox(engine::Scene& scene, SceneObject* parent, const std::string& name) {
  UiScale s = UiScale::For(scene);
  BoxParts b;
  Dialog d = MakeDialog(parent, name, kCardSize, s);
  b.root = d.root;
  b.text = MakeLabel(d.card, "Text", "", style::kBodyFontSize, style::kInk,
                     engine::TextAnchor::MiddleCenter, s);
  b.text->rectTransform()->Place({0.5f, 1}, {0.5f, 1}, {0, s(-50)},
                                 {s(kTextWidth), s(kTextHeight)});
  float y = 40 + kAnswerButtonSize / 2;
  b.cancel = MakeIconButton(d.card, "Btn_Cancel", "Img/UI/close", {0.5f, 0}, {-kAnswerSpacing, y},
                            s, kAnswerButtonSize);
  b.ok = MakeIconButton(d.card, "Btn_Ok", "Img/UI/ok", {0.5f, 0}, {kAnswerSpacing, y}, s,
                        kAnswerButtonSize);
  b.ok.look->isActive = [] { return true; };  // the accent marks the answer that acts
  b.card = d.card;
  return b;
}

void SetWrapped(engine::Text* t, const std::string& text) {
  if (!t) return;
  float width = 0;
  if (auto* rt = t->rectTransform()) width = float(rt->rect().x1 - rt->rect().x0);
  t->set_text(width > 0 ? WrapText(text, t->fontSize(), width) : text);
}

Painter* FindPainter(engine::Scene& scene) {
  SceneObject* cam = scene.FindAny("Main Camera");
  return cam ? cam->GetComponent<Painter>() : nullptr;
}

UIManager* FindUIManager(engine::Scene& scene) {
  SceneObject* o = scene.FindAny("UIManager");
  return o ? o->GetComponent<UIManager>() : nullptr;
}

void Missing(const char* what) {
  engine::Log("%s is not available in this build; the question only closes", what);
}

}  // namespace

// ----- MsgBox --------------------------------------------------------------------------------

void MsgBox::Awake() {
  RegisterOperation("OnBtnOkClick", [this] { OnBtnOkClick(); });
  RegisterOperation("OnBtnCancelClick", [this] { OnBtnCancelClick(); });
  RegisterOperation("MsgText", [this](const engine::Args& a) { MsgText(engine::ArgString(a, 0)); });
}

void MsgBox::MsgText(const std::string& t) {
  SetWrapped(msg, t);
}

void MsgBox::OnBtnOkClick() {
  painter_ = FindPainter(scene());
  UIManager* ui = painter_ ? FindUIManager(scene()) : nullptr;
  const MsgBoxHooks* hooks = ui ? &ui->msgBoxHooks : nullptr;
  switch (type) {
    case 2:
      if (hooks && hooks->Tutorial)
        hooks->Tutorial(*painter_);
      else
        Missing("the tutorial");
      break;
    case 1:
      if (hooks && hooks->LoadSaveFile)
        hooks->LoadSaveFile(*painter_, filename, mainVersion, subVersion, releaseNum);
      else
        Missing("opening a project");
      break;
    case 0:
      if (hooks && hooks->DeleteSaveFile) {
        // The hook removes the asking item once the project is gone (the files are worked on
        // beside the frames), and keeps it when nothing was deleted.
        hooks->DeleteSaveFile(*painter_, filename, sender);
        sender = {};
      } else {
        // Removing the item without deleting the project would show a deletion that did not
        // happen.
        Missing("deleting a project");
      }
      break;
    default:
      break;
  }
  gameObject().SetActive(false);
  if (ui) ui->HideWindow("Win_Open");
}

void MsgBox::OnBtnCancelClick() {
  if (SceneObject* item = sender.get()) {
    painter_ = FindPainter(scene());
    UIManager* ui = painter_ ? FindUIManager(scene()) : nullptr;
    if (ui && ui->msgBoxHooks.ClearSenderPressed) ui->msgBoxHooks.ClearSenderPressed(*item);
  }
  gameObject().SetActive(false);
}

// ----- MsgBoxEx ------------------------------------------------------------------------------

void MsgBoxEx::Awake() {
  RegisterOperation("OnOkBtnClick", [this] { OnOkBtnClick(); });
  RegisterOperation("OnCancelBtnClick", [this] { OnCancelBtnClick(); });
}

void MsgBoxEx::Show(const std::string& t) {
  if (discard_btn_click_func) {
    // Three answers: discard in the middle, OK saves; each is named under its button.
    if (discard_btn) discard_btn->SetActive(true);
    for (SceneObject* l : answer_labels) {
      l->SetActive(true);
      if (auto* text = l->GetComponent<engine::Text>()) {
        const char* key = l->name() == "Text_Cancel"    ? "cancel"
                          : l->name() == "Text_Discard" ? "discard"
                                                        : "save";
        const char* fallback = l->name() == "Text_Cancel"    ? "Cancel"
                               : l->name() == "Text_Discard" ? "Discard"
                                                             : "Save";
        text->set_text(Localized(engine(), key, fallback));
      }
    }
    if (ok_icon) ok_icon->SetResource("Img/UI/save");
    for (SceneObject* o : lifted_answers) {
      auto* rt = o->GetComponent<engine::RectTransform>();
      const float x = o->name() == "Btn_Cancel" ? -kThreeAnswerSpacing : kThreeAnswerSpacing;
      const UiScale s = UiScale::For(scene());
      rt->set_anchoredPosition({s(x), s(kLabelledAnswerY)});
    }
  }
  gameObject().SetActive(true);
  gameObject().SetAsLastSibling();
  SetWrapped(text, t);
}

void MsgBoxEx::Hide() {
  gameObject().SetActive(false);
  scene().Destroy(&gameObject());
}

void MsgBoxEx::OnOkBtnClick() {
  if (answered_) return;
  answered_ = true;
  // The delegate may show another box or change the scene; this one goes in any case.
  if (ok_btn_click_func) ok_btn_click_func(ob_ok);
  Hide();
}

void MsgBoxEx::OnDiscardBtnClick() {
  if (answered_) return;
  answered_ = true;
  if (discard_btn_click_func) discard_btn_click_func();
  Hide();
}

void MsgBoxEx::OnCancelBtnClick() {
  if (answered_) return;
  answered_ = true;
  if (cancel_btn_click_func) cancel_btn_click_func(ob_cancel);
  Hide();
}

// ----- templates and the shared box ----------------------------------------------------------

void RegisterMsgBoxTemplates(engine::Scene& scene) {
  scene.RegisterTemplate("Msg_box", [](engine::Scene& sc, SceneObject* parent) -> SceneObject* {
    if (!parent) return nullptr;  // an interface object needs its canvas
    BoxParts b = MakeBox(sc, parent, "Msg_box(Clone)");
    auto* box = b.root->AddComponent<MsgBox>();
    box->msg = b.text;
    OnClick(b.ok.button, b.root, [box] { box->OnBtnOkClick(); });
    OnClick(b.cancel.button, b.root, [box] { box->OnBtnCancelClick(); });
    b.root->SetActive(false);
    return b.root;
  });
  scene.RegisterTemplate("msg_box_ex", [](engine::Scene& sc, SceneObject* parent) -> SceneObject* {
    if (!parent) return nullptr;
    BoxParts b = MakeBox(sc, parent, "msg_box_ex(Clone)");
    AddDiscard(b, sc, b.card);
    auto* box = b.root->AddComponent<MsgBoxEx>();
    box->text = b.text;
    box->discard_btn = b.discard.object;
    box->answer_labels = b.labels;
    box->ok_icon = b.ok.icon;
    box->lifted_answers = b.lifted;
    OnClick(b.ok.button, b.root, [box] { box->OnOkBtnClick(); });
    OnClick(b.cancel.button, b.root, [box] { box->OnCancelBtnClick(); });
    OnClick(b.discard.button, b.root, [box] { box->OnDiscardBtnClick(); });
    b.root->SetActive(false);
    return b.root;
  });
}

SceneObject* GetSharedMsgBox(engine::Scene& scene, SceneObject*& held) {
  SceneObject* canvas = scene.FindAny("Canvas");
  if (!canvas) return nullptr;
  // Looked up rather than trusted: the held object may have been destroyed with its scene part.
  for (SceneObject* c : canvas->children())
    if (c->name() == "Msg_box(Clone)" && c->GetComponent<MsgBox>()) return held = c;
  SceneObject* box = scene.Instantiate("Msg_box", canvas);
  if (box) held = box;
  return box;
}

}  // namespace pomelu
