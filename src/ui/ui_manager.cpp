// The window registry, the tool-slot button group, the tip, the loading indicator, the
// play-hidden set, the message panel and the question boxes. Main thread only.
#include "ui/ui_manager.h"

#include "engine/engine.h"
#include "engine/platform/log.h"
#include "ui/open_window.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// Null is accepted because the lists and pointers filled by the scene may hold one; such an entry
// is skipped.
void SetShown(SceneObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

// Builds a name → object map. A duplicate name is an error in how the scene was assembled: it is
// reported and the first object keeps the name, so the registry stays usable.
void Register(const char* what, const std::vector<SceneObject*>& objects,
              std::map<std::string, SceneObject*>& dic) {
  // Starting from an empty map lets a second registration rebuild from the current list instead of
  // adding to old entries.
  dic.clear();
  for (SceneObject* o : objects) {
    if (!o) {
      engine::Log("UIManager: an empty entry in the %s list is ignored", what);
      continue;
    }
    // emplace leaves an existing entry alone and returns it, so the same object listed twice
    // passes silently and just a different object with a taken name is logged.
    auto [it, added] = dic.emplace(o->name(), o);
    if (!added && it->second != o)
      engine::Log("UIManager: duplicate %s name '%s'; only the first is registered", what,
                  o->name().c_str());
  }
}

}  // namespace

// The maps are built from the lists here, so the lists must be filled before the object wakes. An
// object added to a list later is not found by name until its Register method runs again.
void UIManager::Awake() {
  RegisterWindows();
  RegisterButtons();
  RegisterOperation("ShowWindow",
                    [this](const engine::Args& a) { ShowWindow(engine::ArgString(a, 0)); });
  RegisterOperation("HideWindow",
                    [this](const engine::Args& a) { HideWindow(engine::ArgString(a, 0)); });
  RegisterOperation("CloseAllWindow", [this] { CloseAllWindow(); });
  RegisterOperation("ShowBtn", [this](const engine::Args& a) { ShowBtn(engine::ArgString(a, 0)); });
  RegisterOperation("ShowLastBtn", [this] { ShowLastBtn(); });
  RegisterOperation("ShowMsg", [this](const engine::Args& a) { ShowMsg(engine::ArgString(a, 0)); });
  // The flag arrives as an integer: 0 hides the indicator and any other value shows it.
  RegisterOperation("ShowLoading",
                    [this](const engine::Args& a) { ShowLoading(engine::ArgInt(a, 0) != 0); });
}

void UIManager::RegisterWindows() {
  Register("window", windows, windowsDic);
}
void UIManager::RegisterButtons() {
  Register("button", buttons, buttonDic);
}

// The name is looked up first, so an unknown one leaves the open window as it is. The target is
// left out of the hiding loop, so a window already open is not switched off and on again.
void UIManager::ShowWindow(const std::string& name) {
  auto it = windowsDic.find(name);
  if (it == windowsDic.end()) return;
  for (auto& [n, w] : windowsDic)
    if (w != it->second) SetShown(w, false);
  SetShown(it->second, true);
}

void UIManager::HideWindow(const std::string& name) {
  if (auto it = windowsDic.find(name); it != windowsDic.end()) SetShown(it->second, false);
}

void UIManager::CloseAllWindow() {
  for (auto& [n, w] : windowsDic) SetShown(w, false);
}

// Walks the list and not the map, because the map is sorted by name while the fallback needs the
// order of registration. The first shown button wins; with none shown it is the first non-null
// entry, and with no entry an empty string.
std::string UIManager::GetCurrentBtnName() const {
  const SceneObject* first = nullptr;
  for (const SceneObject* b : buttons) {
    if (!b) continue;
    if (!first) first = b;
    if (b->activeSelf()) return b->name();
  }
  return first ? first->name() : std::string();
}

void UIManager::ShowBtn(const std::string& gameObjectName) {
  // A copy first: the name may be lastButton itself (ShowLastBtn), which changes next.
  const std::string name = gameObjectName;
  // Recorded before the lookup, so even an unknown name updates it. With the pen button shown,
  // asking for "Btn_EraseSize" stores "Btn_PenColor".
  lastButton = GetCurrentBtnName();
  auto it = buttonDic.find(name);
  if (it == buttonDic.end()) return;
  for (auto& [n, b] : buttonDic)
    if (b != it->second) SetShown(b, false);
  SetShown(it->second, true);
}

// ShowBtn stores the button it replaces, so repeated calls swap between two buttons. Before the
// first ShowBtn there is nothing to return to and the call does nothing.
void UIManager::ShowLastBtn() {
  if (!lastButton.empty()) ShowBtn(lastButton);
}

void UIManager::ShowLoading(bool isShow) {
  SetShown(ImageLoading, isShow);
}

void UIManager::ShowPlayCanHideUI(bool isShow) {
  for (SceneObject* o : playCanHides) SetShown(o, isShow);
}

void UIManager::ShowMsg(const std::string& msg) {
  if (!Text_tip) return;
  Text_tip->set_text(msg);
  Text_tip->gameObject().SetActive(true);
}

bool UIManager::MsgIsClosed() const {
  // A missing tip counts as closed, so a caller waiting for it to close is not held up.
  return !Text_tip || !Text_tip->gameObject().activeSelf();
}

void UIManager::ShowMsgPanel(const std::string& msg) {
  if (!msg_panel) return;
  msg_panel->SetActive(true);
  // Sent by operation name, so the manager need not know which behaviour on the panel shows the
  // text.
  engine::SendMessage(*msg_panel, "ShowMsg", {msg});
}

void UIManager::HideMsgPanel() {
  SetShown(msg_panel, false);
}

// Each call makes its own box, and the answers arrive later through the two delegates. If no box
// can be made, neither delegate is called.
void UIManager::ShowMsgBox(const std::string& msg, ClickFunc okBtnClickFunc, std::any ob_ok,
                           ClickFunc cancelBtnClick, std::any ob_cancel) {
  SceneObject* canvas = scene().FindAny("Canvas");
  SceneObject* o = canvas ? scene().Instantiate("msg_box_ex", canvas) : nullptr;
  auto* box = o ? o->GetComponent<MsgBoxEx>() : nullptr;
  if (!box) {
    engine::Log("no question box template 'msg_box_ex'; '%s' is not asked", msg.c_str());
    // The template was found but carries no MsgBoxEx, so the useless instance is removed from the
    // canvas.
    if (o) scene().Destroy(o);
    return;
  }
  box->ok_btn_click_func = std::move(okBtnClickFunc);
  box->ob_ok = std::move(ob_ok);
  box->cancel_btn_click_func = std::move(cancelBtnClick);
  box->ob_cancel = std::move(ob_cancel);
  box->Show(msg);
}

int UIManager::MsgBox(const std::string& msg) {
  SceneObject* o = GetSharedMsgBox(scene(), msg_box);
  // The namespace is needed because inside this class the plain name MsgBox means the method.
  auto* box = o ? o->GetComponent<pomelu::MsgBox>() : nullptr;
  if (!box) {
    engine::Log("no question box template 'Msg_box'; '%s' is not asked", msg.c_str());
    return 0;
  }
  box->type = 2;
  box->sender = {};  // a tutorial question comes from no list item
  o->SetActive(true);
  // The box is reused, so objects added to the canvas since it was made would otherwise come after
  // it.
  o->SetAsLastSibling();
  box->MsgText(msg);
  return 0;
}

// Differs from CloseAllWindow by also hiding the panels, which are kept outside the window map.
void UIManager::CloseAllWindows() {
  CloseAllWindow();
  for (SceneObject* o : panels) SetShown(o, false);
}

void UIManager::Ask(const std::string& question, std::function<void()> ok,
                    std::function<void()> cancel) {
  auto wrap = [](std::function<void()> f) -> ClickFunc {
    // An empty function must stay empty. Wrapped in the lambda it would look callable to the box
    // and throw when called.
    if (!f) return nullptr;
    return [f = std::move(f)](const std::any&) { f(); };
  };
  ShowMsgBox(question, wrap(std::move(ok)), std::any{}, wrap(std::move(cancel)), std::any{});
}

bool UIManager::AskSaveDiscard(const std::string& question, std::function<void()> save,
                               std::function<void()> discard, std::function<void()> cancel) {
  SceneObject* canvas = scene().FindAny("Canvas");
  SceneObject* o = canvas ? scene().Instantiate("msg_box_ex", canvas) : nullptr;
  auto* box = o ? o->GetComponent<MsgBoxEx>() : nullptr;
  if (!box) {
    if (o) scene().Destroy(o);
    // Tells the caller that no question was asked and that none of the three functions will run.
    return false;
  }
  auto wrap = [](std::function<void()> f) -> ClickFunc {
    if (!f) return nullptr;
    return [f = std::move(f)](const std::any&) { f(); };
  };
  box->ok_btn_click_func = wrap(std::move(save));
  box->cancel_btn_click_func = wrap(std::move(cancel));
  // A discard that does nothing still makes the box one of three answers.
  box->discard_btn_click_func = discard ? std::move(discard) : [] {};
  box->Show(question);
  return true;
}

bool UIManager::ShowProjectList(std::vector<ProjectRow> rows) {
  auto* win = Win_open ? Win_open->GetComponent<WinOpen>() : nullptr;
  if (!win) return false;
  win->ClearItem();
  for (ProjectRow& row : rows) win->AddItem(std::move(row));
  // The rows are in place before the window appears. ShowWindow goes by name, so the window must
  // also be in the registered list.
  ShowWindow("Win_Open");
  return true;
}

}  // namespace pomelu
