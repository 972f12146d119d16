// The onion skin window. Main thread only.
#include "ui/onion_window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/localization.h"
#include "ui/icons.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr int kSlotOnion = 6;  // in the "More" panel, before the page strip and help
// Three rows and 40 of margin make a content height of 430; the first row starts 20 below the top.
constexpr float kRowHeight = 130;

// An onion: the bulb with its layers, the tip above and the roots below.
void OnionGlyph(cairo_t* cr, const engine::Color&) {
  // One closed outline from the roots up the right side to the neck at y 3.5 and down the left
  // side; y grows downwards.
  cairo_move_to(cr, 12, 21.5);
  cairo_curve_to(cr, 12, 18, 19.5, 15.5, 19.5, 10);
  cairo_curve_to(cr, 19.5, 6, 16, 3.5, 12, 3.5);
  cairo_curve_to(cr, 8, 3.5, 4.5, 6, 4.5, 10);
  cairo_curve_to(cr, 4.5, 15.5, 12, 18, 12, 21.5);
  cairo_stroke(cr);
  // The same inner layer twice, mirrored about x = 12: the sides bulge to 8.5 and to 15.5.
  for (double side : {-1.0, 1.0}) {
    cairo_move_to(cr, 12, 19);
    cairo_curve_to(cr, 12, 16, 12 + side * 3.5, 14, 12 + side * 3.5, 10);
    cairo_curve_to(cr, 12 + side * 3.5, 7, 12 + side * 2, 5, 12, 3.5);
    cairo_stroke(cr);
  }
  // The three lines of the tip fan out: each starts at half its final distance from the middle, so
  // the one ending at x 9.5 starts at 10.75.
  for (double x : {9.5, 12.0, 14.5}) {
    cairo_move_to(cr, 12 + (x - 12) * 0.5, 3.5);
    cairo_line_to(cr, x, 1.2);
  }
  cairo_stroke(cr);
}

// Keeps the window's controls and labels in step with the settings.
class OnionWindowLook : public engine::Behaviour {
 public:
  // Points at the editor's own settings and is read anew in each frame, so changes made elsewhere
  // show without any notification. It must stay valid as long as the window.
  const OnionSkin* settings = nullptr;
  engine::Slider* before = nullptr;
  engine::Slider* after = nullptr;
  engine::Text* onLabel = nullptr;
  engine::Text* beforeLabel = nullptr;
  engine::Text* afterLabel = nullptr;
  std::string onText, offText, beforeText, afterText;
  void LateUpdate() override {
    // Only the settings are checked for null; the sliders and labels must be filled in before the
    // first LateUpdate that finds settings.
    if (!settings) return;
    const OnionSkin& s = *settings;
    // The sliders stand at whole steps.
    if (before->value() != OnionPagesSlider(s.before))
      before->set_value(OnionPagesSlider(s.before), false);
    // Both sides come from OnionPagesSlider once the slider stands at a step, so the exact
    // comparison of floats settles. A slider dragged to 0.9 has set 3 pages and is moved on to 1.0
    // here.
    if (after->value() != OnionPagesSlider(s.after))
      after->set_value(OnionPagesSlider(s.after), false);
    onLabel->set_text(s.on ? onText : offText);
    beforeLabel->set_text(beforeText + std::to_string(s.before));
    afterLabel->set_text(afterText + std::to_string(s.after));
    // While the onion skin is off the page counts are greyed, but the sliders still change them.
    const engine::Color muted = s.on ? style::kInk : style::kInkMuted;
    beforeLabel->set_color(muted);
    afterLabel->set_color(muted);
  }
};

}  // namespace

// Rounds to the nearest step, halves upwards: 0.16 * 3 = 0.48 gives 0, 0.17 * 3 = 0.51 gives 1 and
// 0.5 * 3 = 1.5 gives 2. The clamp keeps a value outside 0..1 within the allowed pages.
int OnionSliderPages(float value) {
  return std::clamp(int(std::lround(value * OnionSkin::kMaxPages)), 0, OnionSkin::kMaxPages);
}
// The cast to float comes before the division, which would otherwise be whole-numbered and give 0
// for 1 and 2 pages. Out of range counts are clamped first, so 5 pages stand at 1.0.
float OnionPagesSlider(int pages) {
  return float(std::clamp(pages, 0, OnionSkin::kMaxPages)) / OnionSkin::kMaxPages;
}

SceneObject* BuildOnionWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  engine::Scene& scene = b.engine.scene();
  // BuildOnionButton uses this picture name too but does not register it.
  b.engine.resources().RegisterPicture("Img/UI/onion", IconOnGrid(OnionGlyph));
  Painter* p = &b.painter;
  // The address is kept by the look and by the switch, so onionSkin() has to refer to the same
  // lasting object, not to a copy.
  const OnionSkin* settings = &p->onionSkin();
  Sheet win =
      MakeBottomSheet(b.container, "Win_Onion", Localized(b.engine, "titleOnion", "Onion skin"),
                      3 * kRowHeight + 40, kSheetBottom, s);
  auto* look = win.window->AddComponent<OnionWindowLook>();
  look->settings = settings;
  look->onText = Localized(b.engine, "onionOn", "Several pages, tinted");
  look->offText = Localized(b.engine, "onionOff", "Off: the page before");
  look->beforeText = Localized(b.engine, "onionBefore", "Before: ");
  look->afterText = Localized(b.engine, "onionAfter", "After: ");

  // The switch, with its label beside it.
  IconButton on = MakeIconButton(win.content, "Btn_OnionOn", "Img/UI/onion", {0, 1},
                                 {style::kButtonSize / 2 + 24, -(20 + kRowHeight / 2)}, s);
  on.look->isActive = [settings] { return settings->on; };
  // Changes a copy and hands it back whole, which keeps both page counts. The label is not touched
  // here: OnionWindowLook follows the settings.
  OnClick(on.button, b.managerObj, [p] {
    OnionSkin o = p->onionSkin();
    o.on = !o.on;
    p->SetOnionSkin(o);
  });
  // Made empty; OnionWindowLook writes the text that fits the settings.
  look->onLabel = MakeLabel(win.content, "Text_OnionOn", "", style::kBodyFontSize, style::kInk,
                            engine::TextAnchor::MiddleLeft, s);
  // Beside the switch, centred on its row.
  look->onLabel->rectTransform()->Place({0, 1}, {0, 0.5f},
                                        {s(style::kButtonSize + 48), -s(20 + kRowHeight / 2)},
                                        {s(760), s(kRowHeight)});

  // The two sliders, each under its label.
  struct Row {
    const char* slider;
    const char* label;
    // Selects the setting the row edits, so one loop can build both rows.
    int OnionSkin::*pages;
    engine::Slider** out;
    engine::Text** text;
  } const rows[] = {
      {"Slider_OnionBefore", "Text_OnionBefore", &OnionSkin::before, &look->before,
       &look->beforeLabel},
      {"Slider_OnionAfter", "Text_OnionAfter", &OnionSkin::after, &look->after, &look->afterLabel}};
  for (int i = 0; i < 2; ++i) {
    const Row& r = rows[i];
    // Rows below the switch's row, each centred on its place.
    const float y = -(20 + (i + 1.5f) * kRowHeight);
    SceneObject* row = MakeUI(scene, std::string(r.slider) + "_Row", win.content);
    auto* rt = row->GetComponent<engine::RectTransform>();
    // Place sets a single anchor point, so the anchors are spread over the full width after it;
    // the width of 0 then means as wide as the content. The row centres are at 20 + 1.5 * 130 =
    // 215 and 345 below the top, and the last row ends at 410 of 430.
    rt->Place({0.5f, 1}, {0.5f, 0.5f}, {0, s(y)}, {0, s(kRowHeight)});
    rt->set_anchorMin({0, 1});
    rt->set_anchorMax({1, 1});
    *r.text = MakeLabel(row, r.label, "", style::kBodyFontSize, style::kInk,
                        engine::TextAnchor::MiddleLeft, s);
    (*r.text)->rectTransform()->Place({0, 0.5f}, {0, 0.5f}, {s(32), 0}, {s(280), s(kRowHeight)});
    engine::Slider* slider = MakeSlider(row, r.slider, 0, 0, 100, s);
    auto* srt = slider->rectTransform();
    // The label ends at 32 + 280 = 312, so the slider starts 12 after it. The slider spans its row
    // less these two margins, and its centre moves right by half their difference, (324 - 40) / 2
    // = 142.
    const float left = s(24 + 300), right = s(40);
    srt->set_sizeDelta({-(left + right), s(100)});
    srt->set_anchoredPosition({(left - right) / 2, 0});
    // Set before the listener is added, so building the window does not write to the settings.
    slider->set_value(OnionPagesSlider(settings->*r.pages), false);
    // The member pointer is copied, because the rows array is gone by the time the slider moves.
    slider->AddListener([p, pages = r.pages](float v) {
      OnionSkin o = p->onionSkin();
      o.*pages = OnionSliderPages(v);
      p->SetOnionSkin(o);
    });
    *r.out = slider;
  }
  return win.window;
}

IconButton BuildOnionButton(const InterfaceBuild& b, SceneObject* morePanel) {
  // The anchor is the middle of the slot: 6.5 slot widths from the left edge of the panel.
  IconButton btn = MakeIconButton(morePanel, "Btn_Onion", "Img/UI/onion",
                                  {(kSlotOnion + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, b.s);
  Painter* p = &b.painter;
  OnClick(btn.button, b.managerObj, [ui = b.ui, closeMore = b.CloseMore()] {
    closeMore();
    ui->ShowWindow("Win_Onion");
  });
  // Lit while the onion skin is on, whether or not its window is open.
  btn.look->isActive = [p] { return p->onionSkin().on; };
  return btn;
}

}  // namespace pomelu
