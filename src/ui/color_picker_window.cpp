// The colour picker window; see color_picker_window.h. Main thread only.
#include "ui/color_picker_window.h"

#include <algorithm>

#include "drawing/color_picker.h"
#include "editor/painter.h"
#include "model/localization.h"

namespace pomelu {

using engine::Color;
using engine::Color32;
using engine::SceneObject;
using engine::Vec2;

// ----- the hue strip ------------------------------------------------------------------------

void ColorRGB::Start() {
  tex2d = std::make_shared<engine::Texture>(TexPixelWdith, TexPixelHeight);
  tex2d->filterMode = engine::FilterMode::Bilinear;
  CalcArrayColor();
  tex2d->SetPixels(arrayColor);
  tex2d->Apply();
  if (ri) ri->set_texture(tex2d);
}

void ColorRGB::CalcArrayColor() {
  arrayColor = drawing::HueStripPixels(TexPixelWdith, TexPixelHeight);
  // The texture keeps no alpha: it shows every row opaque.
  for (auto& c : arrayColor) c.a = 255;
}

Color32 ColorRGB::GetColorBySliderValue(float value) const {
  return drawing::HueAtSliderValue(arrayColor, TexPixelWdith, TexPixelHeight, value);
}

// ----- the marker ---------------------------------------------------------------------------

void PlaceMarker(engine::RectTransform& square, engine::RectTransform& marker, Vec2 screen,
                 int width, int height, bool clamp) {
  const engine::Box r = square.rect();
  const Vec2 local = square.ScreenToLocalPoint(screen);
  Vec2 p{float(local.x - r.x0), float(local.y - r.y0)};
  if (clamp) p = drawing::ClampMarker(p, width, height);
  marker.set_anchoredPosition(p);
}

void ColorCircle::Start() {
  rt = gameObject().GetComponent<engine::RectTransform>();
}

void ColorCircle::OnDrag(engine::PointerEventData& e) {
  if (!rt) rt = gameObject().GetComponent<engine::RectTransform>();
  SceneObject* parent = gameObject().parent();
  auto* square = parent ? parent->GetComponent<engine::RectTransform>() : nullptr;
  if (!rt || !square) return;
  PlaceMarker(*square, *rt, e.position, width, height, true);
  RaiseGetPos(rt->anchoredPosition());
}

void ColorCircle::setShowColor() {
  if (!rt) rt = gameObject().GetComponent<engine::RectTransform>();
  if (rt) RaiseGetPos(rt->anchoredPosition());
}

int ColorCircle::Subscribe(RetureTextuePosition f) {
  getPos_.emplace_back(nextToken_, std::move(f));
  return nextToken_++;
}

void ColorCircle::Unsubscribe(int token) {
  std::erase_if(getPos_, [token](const auto& s) { return s.first == token; });
}

void ColorCircle::RaiseGetPos(Vec2 pos) {
  auto subscribers = getPos_;  // a handler may unsubscribe
  for (auto& [token, f] : subscribers) f(pos);
}

// ----- the square ---------------------------------------------------------------------------

void ColorPanel::Start() {
  Build();
}

void ColorPanel::Build() {
  if (tex2d) return;
  tex2d = std::make_shared<engine::Texture>(TexPixelLength, TexPixelLength);
  tex2d->filterMode = engine::FilterMode::Bilinear;
  if (ri) ri->set_texture(tex2d);
  rt = gameObject().GetComponent<engine::RectTransform>();
  SetColorPanel({255, 0, 0, 255});
}

void ColorPanel::CalcArrayColor(Color32 endColor) {
  arrayColor = drawing::SaturationValuePixels(Color::FromColor32(endColor), TexPixelLength);
}

void ColorPanel::SetColorPanel(Color32 endColor) {
  Build();
  // The same hue shows the same square: an opening at the colour it closed at makes nothing.
  if (shownHue_ && *shownHue_ == endColor) return;
  // The bytes straight from the hue; the floating-point square stays for whoever asks for it
  // (CalcArrayColor).
  arrayColor.clear();
  displayed_ = drawing::SaturationValueBytes(Color::FromColor32(endColor), TexPixelLength);
  shownHue_ = endColor;
  tex2d->SetPixels(displayed_);
  tex2d->Apply();
}

Color32 ColorPanel::GetColorByPosition(Vec2 pos) const {
  return drawing::PixelAtPosition(displayed_, TexPixelLength, TexPixelLength, pos);
}

void ColorPanel::OnPointerClick(engine::PointerEventData& e) {
  if (!rt || !circleRect) return;
  PlaceMarker(*rt, *circleRect, e.position, TexPixelLength, TexPixelLength, false);
  if (auto* cc = circleRect->gameObject().GetComponent<ColorCircle>()) cc->setShowColor();
}

void ColorPanel::OnDrag(engine::PointerEventData& e) {
  if (!rt || !circleRect) return;
  PlaceMarker(*rt, *circleRect, e.position, TexPixelLength, TexPixelLength, true);
  if (auto* cc = circleRect->gameObject().GetComponent<ColorCircle>()) cc->setShowColor();
}

// ----- the wiring ---------------------------------------------------------------------------

void ColorManager::OnEnable() {
  if (CC && !token_) token_ = CC->Subscribe([this](Vec2 p) { CC_getPos(p); });
  ShowCurrentColor();
  is_updata = false;
}

void ColorManager::ShowCurrentColor() {
  // The first showing comes before Start: the parts are found here then.
  if (!CRGB) CRGB = gameObject().GetComponentInChildren<ColorRGB>();
  if (!CP) CP = gameObject().GetComponentInChildren<ColorPanel>();
  if (!CC) CC = gameObject().GetComponentInChildren<ColorCircle>();
  SceneObject* cam = gameObject().scene().FindAny("Main Camera");
  auto* painter = cam ? cam->GetComponent<Painter>() : nullptr;
  if (!painter || !CRGB || !CP || !CC) return;
  if (CRGB->arrayColor.empty()) CRGB->CalcArrayColor();
  const drawing::PickerPlace at =
      drawing::PickerPlaceOf(painter->penView().color(), CRGB->TexPixelHeight, CP->TexPixelLength);
  // Placed without telling the listeners: opening the picker picks nothing.
  if (at.hasHue && sliderCRGB) sliderCRGB->set_value(at.hueSlider, false);
  const float hueValue = sliderCRGB ? sliderCRGB->value() : at.hueSlider;
  CP->SetColorPanel(CRGB->GetColorBySliderValue(hueValue));
  if (auto* marker = CC->gameObject().GetComponent<engine::RectTransform>())
    marker->set_anchoredPosition(at.marker);
  if (colorShow) colorShow->set_color(Color::FromColor32(CP->GetColorByPosition(at.marker)));
}

void ColorManager::Start() {
  CRGB = gameObject().GetComponentInChildren<ColorRGB>();
  CP = gameObject().GetComponentInChildren<ColorPanel>();
  CC = gameObject().GetComponentInChildren<ColorCircle>();
  if (sliderCRGB) sliderCRGB->AddListener([this](float v) { OnCRGBValueChanged(v); });
  if (CC && !token_) token_ = CC->Subscribe([this](Vec2 p) { CC_getPos(p); });
}

void ColorManager::OnDisable() {
  if (CC && token_) CC->Unsubscribe(token_);
  token_ = 0;
  if (!is_updata || !colorShow) return;
  is_updata = false;
  SceneObject* cam = gameObject().scene().FindAny("Main Camera");
  if (auto* painter = cam ? cam->GetComponent<Painter>() : nullptr)
    painter->SetCurrentColor(colorShow->color().ToColor32());
}

void ColorManager::CC_getPos(Vec2 pos) {
  is_updata = true;
  if (!colorShow || !CP) return;
  const Color picked = Color::FromColor32(CP->GetColorByPosition(pos));
  colorShow->set_color(picked);
  // The pen (or the bucket) takes the colour at once, so the pen button follows the marker;
  // closing the window then lists it among the custom colours.
  SceneObject* cam = gameObject().scene().FindAny("Main Camera");
  if (auto* painter = cam ? cam->GetComponent<Painter>() : nullptr) painter->SetChosenColor(picked);
}

void ColorManager::OnCRGBValueChanged(float value) {
  if (!CRGB || !CP) return;
  CP->SetColorPanel(CRGB->GetColorBySliderValue(value));
  if (CC) CC->setShowColor();
}

// ----- the window ---------------------------------------------------------------------------

namespace {

constexpr float kSquareSide = 720, kStripWidth = 96, kGap = 40, kPreviewHeight = 110;
constexpr float kMarkerSize = 26;  // in the square's own units (its pixels)

// A ring that shows on light and dark colours alike.
engine::Image::Painter MarkerPicture() {
  return [](cairo_t* cr, const engine::Box& r, const Color&) {
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const double rad = std::min(r.x1 - r.x0, r.y1 - r.y0) / 2 * 0.8;
    cairo_set_line_width(cr, rad * 0.45);
    cairo_arc(cr, cx, cy, rad, 0, 6.283185307179586);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, rad * 0.22);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_stroke(cr);
  };
}

}  // namespace

SceneObject* BuildColorPickerWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  engine::Scene& scene = b.engine.scene();
  const float contentHeight = kSquareSide + kGap + kPreviewHeight + kGap;
  Sheet win = MakeBottomSheet(b.container, "Win_ColorPanel",
                              Localized(b.engine, "titleColorPanel", "Colours"), contentHeight,
                              kSheetBottom, s);
  win.close.object->set_name("Btn_Close");
  const float left = -(kSquareSide + kGap + kStripWidth) / 2;  // from the content's centre
  const int L = drawing::kColorPanelLength;

  // The square: L units a side, scaled to kSquareSide reference pixels.
  SceneObject* square = MakeUI(scene, "ColorPanel", win.content);
  auto* srt = square->GetComponent<engine::RectTransform>();
  srt->Place({0.5f, 1}, {0, 1}, {s(left), -s(kGap / 2)}, {float(L), float(L)});
  const float k = s(kSquareSide) / float(L);
  square->set_localScale({k, k, 1});
  auto* squareImg = square->AddComponent<engine::RawImage>();
  squareImg->raycastTarget = true;
  auto* panel = square->AddComponent<ColorPanel>();
  panel->TexPixelLength = L;
  panel->ri = squareImg;

  SceneObject* marker = MakeUI(scene, "ColorCircle", square);
  auto* mrt = marker->GetComponent<engine::RectTransform>();
  mrt->Place({0, 0}, {0.5f, 0.5f}, {float(L - 1), float(L - 1)}, {kMarkerSize, kMarkerSize});
  auto* markerImg = marker->AddComponent<engine::Image>();
  markerImg->set_painter(MarkerPicture());
  auto* circle = marker->AddComponent<ColorCircle>();
  circle->width = circle->height = L;
  panel->circleRect = mrt;

  // The hue strip and its slider across it (turned upright: value 0 at the top).
  SceneObject* strip = MakeUI(scene, "ColorRGB", win.content);
  strip->GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0, 1},
                                                      {s(left + kSquareSide + kGap), -s(kGap / 2)},
                                                      {s(kStripWidth), s(kSquareSide)});
  auto* stripImg = strip->AddComponent<engine::RawImage>();
  auto* hue = strip->AddComponent<ColorRGB>();
  hue->ri = stripImg;
  SceneObject* sliderObj = MakeUI(scene, "Slider_Hue", strip);
  auto* slrt = sliderObj->GetComponent<engine::RectTransform>();
  slrt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
              {s(kSquareSide + style::kButtonSize / 2), s(style::kButtonSize)});
  sliderObj->set_localRotationZ(-90);
  auto* slider = sliderObj->AddComponent<engine::Slider>();
  slider->trackColor = {0, 0, 0, 0};
  slider->fillColor = {0, 0, 0, 0};
  slider->set_value(1, false);  // red, as the square starts

  // The preview of the picked colour.
  SceneObject* preview = MakeUI(scene, "Image_ColorShow", win.content);
  preview->GetComponent<engine::RectTransform>()->Place(
      {0.5f, 0}, {0.5f, 0}, {0, s(kGap)}, {s(kSquareSide + kGap + kStripWidth), s(kPreviewHeight)});
  auto* show = preview->AddComponent<engine::Image>();
  show->set_color({1, 0, 0, 1});
  show->set_painter(CardPicture(s(24), std::max(1.0f, s(2))));
  show->raycastTarget = false;

  auto* manager = win.window->AddComponent<ColorManager>();
  manager->sliderCRGB = slider;
  manager->colorShow = show;
  return win.window;
}

}  // namespace pomelu
