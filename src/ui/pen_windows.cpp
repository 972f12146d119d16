// The pen-colour and eraser-size windows:
//
//   pen colour:   [preset swatches × 8] [colour picker]
//                 [custom colours × 9, newest first]
//                 [pressure switch] pressure: on / off      (the pen)
//                 close gaps up to N px [slider 0..8]       (in its place, for the bucket)
//                 (preview)  [size slider ..................]
//   eraser size:  (preview)  [size slider ..................]
//
// Main thread only.
#include "ui/pen_windows.h"

#include <cmath>
#include <stack>
#include <string>

#include "drawing/pen_state.h"
#include "fill/gap_close.h"
#include "model/localization.h"
#include "ui/pen_color.h"

namespace pomelu {

using engine::Color;
using engine::Color32;
using engine::SceneObject;

namespace {

constexpr Color32 kSwatches[] = {
    {26, 26, 31, 255},   {128, 131, 138, 255}, {214, 56, 64, 255},  {240, 136, 48, 255},
    {242, 196, 48, 255}, {52, 156, 92, 255},   {44, 110, 214, 255}, {138, 84, 196, 255},
};
constexpr float kPitch = 112;  // nine places across the sheet
constexpr float kRowHeight = 130;
constexpr float kPreviewSize = 170;
// Custom swatches without a colour yet show this, and cannot be pressed.
constexpr Color kNoColor{0.93f, 0.93f, 0.94f, 1};

bool SameColor(const Color& a, Color32 b) {
  return a.ToColor32() == b;
}

float Across(int i) {
  return kPitch * (i - 4);  // place i of nine, from the centre
}

// A custom swatch can be pressed once the history holds its colour.
class CustomSwatchLook : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Button* button = nullptr;
  size_t index = 0;
  // On showing too, so that the button's look is right in the frame the window shows.
  void OnEnable() override { Follow(); }
  void LateUpdate() override { Follow(); }

 private:
  void Follow() {
    if (painter && button) {
      const bool has = index < painter->penView().customColorCount();
      if (button->interactable() != has) button->set_interactable(has);
    }
  }
};

// A dot in the image's colour with a faint ring, so that white shows on the light sheet.
engine::Image::Painter DotPicture() {
  return [](cairo_t* cr, const engine::Box& r, const Color& c) {
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const double rad = std::min(r.x1 - r.x0, r.y1 - r.y0) / 2;
    cairo_arc(cr, cx, cy, rad, 0, 6.283185307179586);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, std::max(1.0, rad * 0.04));
    cairo_set_source_rgba(cr, 0.16, 0.17, 0.19, 0.25);
    cairo_stroke(cr);
  };
}

// A stroke that swells from a thin start to a full end: what the pressure switch turns on.
void PressureIcon(cairo_t* cr, const engine::Box& rect, const Color& color) {
  if (rect.empty() || color.a <= 0) return;
  const double side = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) * 0.6;
  const double x0 = (rect.x0 + rect.x1 - side) / 2, y0 = (rect.y0 + rect.y1 - side) / 2;
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  constexpr int kDots = 24;
  for (int i = 0; i <= kDots; ++i) {
    const double t = double(i) / kDots;
    // Along a gentle wave from lower left to upper right, growing from 0.03 to 0.11 of the side.
    const double x = x0 + side * (0.1 + 0.8 * t);
    const double y = y0 + side * (0.75 - 0.5 * t + 0.12 * std::sin(t * 6.283185307179586));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, side * (0.03 + 0.08 * t), 0, 6.283185307179586);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// The pressure switch's label says whether strokes follow the pressure.
class PressureLabel : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  engine::Text* text = nullptr;
  std::string onText, offText;
  void OnEnable() override { Follow(); }
  void LateUpdate() override { Follow(); }

 private:
  void Follow() {
    if (!painter || !text) return;
    const std::string& want = painter->penView().pressureOn() ? onText : offText;
    if (text->text() != want) text->set_text(want);
  }
};

// The row the bucket's fill shows in place of the pen's pressure switch: the pressure row while
// the pen (or anything but the bucket) is the tool, the gap-closing row while the bucket is, its
// label and slider following the setting.
class ToolRow : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  std::vector<SceneObject*> penRow, bucketRow;
  engine::Text* gapText = nullptr;
  engine::Slider* gapSlider = nullptr;
  std::string gapLabel;  // with "{n}" for the width
  void OnEnable() override { Follow(); }
  void LateUpdate() override { Follow(); }

 private:
  void Follow() {
    if (!painter) return;
    const bool bucket = painter->tool() == State::paintBucket;
    for (SceneObject* o : penRow)
      if (o->activeSelf() == bucket) o->SetActive(!bucket);
    for (SceneObject* o : bucketRow)
      if (o->activeSelf() != bucket) o->SetActive(bucket);
    const int n = painter->penView().fillGapClose();
    const std::string want = WithValue(gapLabel, "n", std::to_string(n));
    if (gapText && gapText->text() != want) gapText->set_text(want);
    // The handle sits on the setting's step unless a drag holds it between steps.
    if (gapSlider && std::lround(gapSlider->value() * fill::kMaxGapClose) != n)
      gapSlider->set_value(float(n) / fill::kMaxGapClose, false);
  }
};

// The preview dot at the left of a size row, and the size slider beside it.
struct SizeRow {
  SceneObject* preview;
  engine::Slider* slider;
};
SizeRow MakeSizeRow(SceneObject* content, const std::string& sliderName, float yRef, UiScale s) {
  SceneObject* preview = MakeUI(content->scene(), "Image_Preview", content);
  preview->GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {0.5f, 0.5f},
                                                        {s(40 + kPreviewSize / 2), s(yRef)},
                                                        {s(kPreviewSize), s(kPreviewSize)});
  auto* dot = preview->AddComponent<engine::Image>();
  dot->set_painter(DotPicture());
  dot->raycastTarget = false;
  engine::Slider* slider = MakeSlider(content, sliderName, 0, yRef, 110, s);
  auto* rt = slider->rectTransform();
  const float left = s(80 + kPreviewSize), right = s(70);
  rt->set_sizeDelta({-(left + right), s(110)});
  rt->set_anchoredPosition({(left - right) / 2, s(yRef)});
  return {preview, slider};
}

}  // namespace

PenWindows BuildPenWindows(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  const float rows = 4 * kRowHeight + 60;
  Sheet winPen =
      MakeBottomSheet(b.container, "Win_PenColor",
                      Localized(b.engine, "titlePenColor", "Pen colour"), rows, kSheetBottom, s);
  SceneObject* content = winPen.content;
  content->set_name("container");
  auto* penColor = content->AddComponent<PenColor>();
  penColor->painter = p;
  penColor->SizeScale = 0.9f;
  penColor->title = winPen.title;
  penColor->penTitle = Localized(b.engine, "titlePenColor", "Pen colour");
  penColor->fillTitle = Localized(b.engine, "titleFillColor", "Fill colour");
  const float row0 = -kRowHeight / 2 - 10, row1 = row0 - kRowHeight;
  for (size_t i = 0; i < std::size(kSwatches); ++i) {
    Color32 c32 = kSwatches[i];
    IconButton sw = MakeIconButton(content, "Btn_Swatch" + std::to_string(i), "Img/UI/pen_color",
                                   {0.5f, 1}, {Across(int(i)), row0}, s);
    sw.look->tintIcon = false;
    sw.icon->set_color(Color::FromColor32(c32));
    sw.look->isActive = [p, c32] { return SameColor(p->penView().color(), c32); };
    // A swatch sets the colour directly; only the picker adds to the custom colours.
    sw.object->AddComponent<SelectedColor>()->penColor = penColor;
  }
  IconButton wheel = MakeIconButton(content, "Btn_ColorPanel", "Img/UI/color_wheel", {0.5f, 1},
                                    {Across(8), row0}, s);
  wheel.look->tintIcon = false;
  wheel.icon->set_color({1, 1, 1, 1});
  auto* openPicker = wheel.object->AddComponent<ColorPanelBtn>();
  openPicker->uIManager = b.ui;
  OnClick(wheel.button, b.managerObj, [openPicker] { openPicker->OpenColorPanel(); });
  for (size_t i = 0; i < drawing::PenState::kMaxCustomColors; ++i) {
    IconButton sw = MakeIconButton(content, "Btn_CustomColor" + std::to_string(i),
                                   "Img/UI/pen_color", {0.5f, 1}, {Across(int(i)), row1}, s);
    sw.look->tintIcon = false;
    sw.icon->set_color(kNoColor);
    sw.object->AddComponent<SelectedColor>()->penColor = penColor;
    // Marked while the current colour is this custom colour (newest first, as the swatches are).
    sw.look->isActive = [p, i] {
      std::stack<Color32> custom = p->penView().customColors();
      for (size_t k = 0; k < i && !custom.empty(); ++k) custom.pop();
      return !custom.empty() && SameColor(p->penView().color(), custom.top());
    };
    auto* look = sw.object->AddComponent<CustomSwatchLook>();
    look->painter = p;
    look->button = sw.button;
    look->index = i;
    penColor->images.push_back(sw.icon);
  }
  // The pressure switch, with its label beside it.
  b.engine.resources().RegisterPicture("Img/UI/pressure", PressureIcon);
  const float row2 = row1 - kRowHeight;
  IconButton pressure =
      MakeIconButton(content, "Btn_Pressure", "Img/UI/pressure", {0.5f, 1}, {Across(0), row2}, s);
  pressure.look->isActive = [p] { return p->penView().pressureOn(); };
  OnClick(pressure.button, b.managerObj, [p] { p->OnBtnPressureClick(); });
  engine::Text* pressureText = MakeLabel(content, "Text_Pressure", "", style::kBodyFontSize,
                                         style::kInk, engine::TextAnchor::MiddleLeft, s);
  pressureText->rectTransform()->Place({0.5f, 1}, {0, 0.5f},
                                       {s(Across(1) - kPitch / 2 + 24), s(row2)},
                                       {s(kPitch * 7), s(kRowHeight)});
  auto* pressureLook = content->AddComponent<PressureLabel>();
  pressureLook->painter = p;
  pressureLook->text = pressureText;
  pressureLook->onText = Localized(b.engine, "pressureOn", "Pressure: on");
  pressureLook->offText = Localized(b.engine, "pressureOff", "Pressure: off");
  pressureText->set_text(pressureLook->onText);  // as the pen starts; followed once shown

  // The bucket's gap closing, in the pressure row's place: its label at the left, a slider of
  // whole pixels 0..8 at the right, beginning past the label's longest text in either language
  // (the knob at 0 sits at the slider's left end).
  engine::Text* gapText = MakeLabel(content, "Text_FillGapClose", "", style::kBodyFontSize,
                                    style::kInk, engine::TextAnchor::MiddleLeft, s);
  gapText->rectTransform()->Place({0.5f, 1}, {0, 0.5f}, {s(Across(0) - kPitch / 2 + 24), s(row2)},
                                  {s(kPitch * 4.4f), s(kRowHeight)});
  engine::Slider* gapSlider = MakeSlider(content, "Slider_FillGapClose", 0, row2, 110, s);
  gapSlider->rectTransform()->Place({0.5f, 1}, {0.5f, 0.5f}, {s(kPitch * 2.3f), s(row2)},
                                    {s(kPitch * 4.0f), s(110)});
  gapSlider->AddListener(
      [p](float v) { p->SetFillGapClose(int(std::lround(v * fill::kMaxGapClose))); });
  auto* toolRow = content->AddComponent<ToolRow>();
  toolRow->painter = p;
  toolRow->penRow = {pressure.object, &pressureText->gameObject()};
  toolRow->bucketRow = {&gapText->gameObject(), &gapSlider->gameObject()};
  toolRow->gapText = gapText;
  toolRow->gapSlider = gapSlider;
  toolRow->gapLabel = Localized(b.engine, "fillGapClose", "Close gaps up to {n} px");
  for (SceneObject* o : toolRow->bucketRow) o->SetActive(false);  // as the pen starts

  SizeRow pen = MakeSizeRow(content, "Slider_PenSize", -(rows / 2 - 20 - kRowHeight / 2), s);
  penColor->previewPenColorAndSize = pen.preview;
  penColor->scrollbar = pen.slider;
  pen.slider->set_value(p->penView().sliderValue(), false);
  pen.slider->AddListener([penColor](float) { penColor->OnPenSizeChanged(); });
  penColor->OnPenSizeChanged();

  Sheet winErase =
      MakeBottomSheet(b.container, "Win_EraseSize",
                      Localized(b.engine, "titleEraseSize", "Eraser size"), 200, kSheetBottom, s);
  {
    winErase.content->set_name("container");
    auto* eraseColor = winErase.content->AddComponent<PenColor>();
    eraseColor->painter = p;
    eraseColor->SizeScale = 0.9f;
    SizeRow erase = MakeSizeRow(winErase.content, "Slider_EraseSize", 0, s);
    eraseColor->previewPenColorAndSize = erase.preview;
    eraseColor->scrollbar = erase.slider;
    erase.slider->set_value(drawing::SliderValueOfWidth(p->penView().eraserWidth()), false);
    erase.slider->AddListener([eraseColor](float) { eraseColor->OnEraserSizeChanged(); });
    // Only the preview follows the start position: the widths stay as the pen starts them.
    const float k = eraseColor->SizeScale * erase.slider->value() + 0.1f;
    erase.preview->set_localScale({k, k, 1});
  }
  return {winPen.window, winErase.window};
}

}  // namespace pomelu
