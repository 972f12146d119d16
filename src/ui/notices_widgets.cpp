// The tip (a rounded pill under the top bar that hides itself), the message panel (a card with
// a text and a close button) and the loading indicator (a spinner over the dimmed screen, which
// takes every touch). Main thread only.
#include "ui/notices_widgets.h"

#include <algorithm>
#include <string>

#include "ui/small_behaviours.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// Sizes the tip's pill to its text, wrapping a text that would not fit on the screen.
class TipFit : public engine::Behaviour {
 public:
  // The text sits on the same object as the pill's image, so resizing its rectTransform below
  // resizes the pill as well.
  engine::Text* text = nullptr;
  // Screen pixels, already scaled by the builder; maxWidth includes the padding on both sides.
  float padding = 0, height = 0, maxWidth = 0;
  void LateUpdate() override {
    // The comparison is with the text as last written back, line breaks included, so an unchanged
    // tip costs one string comparison a frame and a new one is measured again.
    if (!text || text->text() == fitted_) return;
    auto* rt = text->rectTransform();
    // The padding is taken off first: at scale 1 and a reference width of 1080, maxWidth is 960
    // and the lines get 960 - 2 * 56 = 848.
    std::string t = WrapText(text->text(), text->fontSize(), maxWidth - 2 * padding);
    float w = 0;
    int lines = 0;
    for (size_t start = 0; start <= t.size(); ++lines) {
      size_t nl = t.find('\n', start);
      // On the last line nl is npos; nl - start is then still larger than what remains, and substr
      // stops at the end of the text.
      w = std::max(w, MeasureTextWidth(t.substr(start, nl - start), text->fontSize()));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    text->set_text(t);
    fitted_ = t;
    float lineH = text->fontSize() * 1.35f;
    // The width follows the widest line plus both paddings: at scale 1 a line of 300 gives 300 + 2
    // * 56 = 412. It stops at maxWidth.
    rt->set_sizeDelta(
        {std::min(maxWidth, w + 2 * padding), std::max(height, lines * lineH + (height - lineH))});
  }

 private:
  // Holds the wrapped form, not the text that was asked for; storing the latter would make a
  // wrapped tip look changed in every frame.
  std::string fitted_;
};

}  // namespace

NoticeWidgets BuildNoticeWidgets(const InterfaceBuild& b) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;

  SceneObject* tipObj = MakeUI(scene, "Text_tip", b.container);
  // This size is only a start: TipFit replaces it once there is a text to fit.
  tipObj->GetComponent<engine::RectTransform>()->Place(
      {0.5f, 1}, {0.5f, 1}, {0, -s(style::kTopBarHeight + 60)}, {s(400), s(110)});
  auto* pill = tipObj->AddComponent<engine::Image>();
  pill->set_color(style::kTip);
  // Half of the starting height of 110, which makes the ends of the pill half circles.
  pill->set_cornerRadius(s(55));
  pill->raycastTarget = false;  // drawing goes on under a tip
  auto* tip = tipObj->AddComponent<engine::Text>();
  tip->set_fontSize(s(44));
  tip->set_color(style::kOnDark);
  auto* fit = tipObj->AddComponent<TipFit>();
  fit->text = tip;
  fit->padding = s(56);
  fit->height = s(110);
  // Leaves 60 reference pixels free on each side of the reference width.
  fit->maxWidth = s(style::kReferenceWidth - 120);
  tipObj->AddComponent<DelayDestroy>();
  tipObj->SetActive(false);

  SceneObject* msgPanel = MakeUI(scene, "Panel_msg", b.container);
  msgPanel->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                         {s(880), s(420)});
  auto* msgBg = msgPanel->AddComponent<engine::Image>();
  msgBg->set_color(style::kSheet);
  // The second value stays at 1 or more, also where the scale is below 0.5 and s(2) would fall
  // under one pixel.
  msgBg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  engine::Text* msgText = MakeLabel(msgPanel, "Text", "", style::kBodyFontSize, style::kInk,
                                    engine::TextAnchor::MiddleCenter, s);
  // The larger inset of 120 is at the top, where the close button sits in the corner; a long text
  // stays clear of it.
  msgText->rectTransform()->Stretch({0, 0}, {1, 1}, {s(60), s(40)}, {-s(60), -s(120)});
  IconButton msgClose =
      MakeIconButton(msgPanel, "Btn_HideParent", "Img/UI/close", {1, 1},
                     {-style::kButtonSize / 2 - 8, -style::kButtonSize / 2 - 8}, s);
  auto* msgHide = msgClose.object->AddComponent<HideOnly>();
  OnClick(msgClose.button, msgPanel, [msgHide] { msgHide->OnBtnHideParentClick(); });
  msgPanel->AddComponent<Panel_msg>()->text = msgText;
  msgPanel->SetActive(false);

  SceneObject* loading = MakeUI(scene, "ImageLoading", b.canvas);
  loading->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  loading->AddComponent<engine::Image>()->set_color(style::kDim);
  SceneObject* spinner = MakeUI(scene, "Spinner", loading);
  spinner->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                        {s(320), s(320)});
  auto* spinImg = spinner->AddComponent<engine::Image>();
  spinImg->SetResource("Img/UI/loading");
  spinImg->set_color(style::kOnDark);
  // The dimmed image behind the spinner takes the touches, so the spinner need not.
  spinImg->raycastTarget = false;
  spinner->AddComponent<RotateSelf>();
  loading->SetActive(false);

  // In the order of the fields of NoticeWidgets. The last two have the same type, so the compiler
  // would not notice them swapped.
  return {tip, msgPanel, loading};
}

}  // namespace pomelu
