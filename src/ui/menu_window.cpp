// The menu window; help and the other rarely used commands take their places beside quit. Main
// thread only.
#include "ui/menu_window.h"

#include "model/localization.h"
#include "ui/version_label.h"

namespace pomelu {

engine::SceneObject* BuildMenuWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Btn* btn = b.btn;
  Sheet win = MakeBottomSheet(b.container, "Win_Menu", Localized(b.engine, "titleMenu", "Menu"),
                              200, kSheetBottom, s);
  IconButton quit =
      MakeIconButton(win.content, "Btn_Close", "Img/UI/quit", {0, 0.5f}, {110, 20}, s);
  OnClick(quit.button, b.managerObj, [btn] { btn->OnBtnCloseClick(); });
  engine::Text* quitLabel =
      MakeLabel(win.content, "Text_Close", Localized(b.engine, "quit", "Quit"), 34,
                style::kInkMuted, engine::TextAnchor::MiddleCenter, s);
  quitLabel->rectTransform()->Place({0, 0.5f}, {0.5f, 0.5f}, {s(110), s(-62)}, {s(200), s(50)});
  engine::Text* version = MakeLabel(win.content, "Text_Version", "", 30, style::kInkMuted,
                                    engine::TextAnchor::MiddleRight, s);
  version->rectTransform()->Place({1, 0}, {1, 0}, {s(-40), s(16)}, {s(500), s(44)});
  version->gameObject().AddComponent<UpdateVersion>();
  return win.window;
}

}  // namespace pomelu
