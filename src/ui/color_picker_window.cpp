// The colour picker window; see color_picker_window.h. Main thread only.
#include "ui/color_picker_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "drawing/color_picker.h"
#include "editor/painter.h"
#include "engine/engine.h"
#include "engine/render/pixels.h"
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

// ----- the square's picture -----------------------------------------------------------------

namespace {

bool SameAffine(const engine::Affine2& a, const engine::Affine2& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
         a.y0 == b.y0;
}

bool SameBox(const engine::Box& a, const engine::Box& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

void SquareImage::Keep(cairo_surface_t* picture, const engine::Affine2& toDevice,
                       const engine::Box& rect, uint64_t version) {
  Drop();
  kept_ = picture;
  keptToDevice_ = toDevice;
  keptRect_ = rect;
  keptVersion_ = version;
}

void SquareImage::Drop() {
  if (kept_) cairo_surface_destroy(kept_);
  kept_ = nullptr;
}

bool SquareImage::KeepsFor(const engine::Affine2& toDevice, const engine::Box& rect) const {
  auto tex = texture();
  return kept_ && tex && tex->version() == keptVersion_ && SameAffine(toDevice, keptToDevice_) &&
         SameBox(rect, keptRect_);
}

void SquareImage::Draw(cairo_t* cr, const engine::Affine2& toDevice, const engine::Box& rect) {
  // The picture was painted as the raw image paints its texture at full strength, untinted.
  if (!KeepsFor(toDevice, rect) || renderTarget() || tintThroughCoverage() || color().a < 1 ||
      material().GetFloat("_A") < 1) {
    RawImage::Draw(cr, toDevice, rect);
    return;
  }
  drawnTextureVersion = texture()->version();
  // Where the picture was painted onto clear pixels, it holds exactly what that painting puts
  // over what lies under it, so painting it in place gives the same pixels. Outside the
  // square's box it is clear: only that much is painted.
  const engine::Box d = rect.Transformed(toDevice);
  const double x0 = std::floor(std::min(d.x0, d.x1)) - 1, y0 = std::floor(std::min(d.y0, d.y1)) - 1;
  const double x1 = std::ceil(std::max(d.x0, d.x1)) + 1, y1 = std::ceil(std::max(d.y0, d.y1)) + 1;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  cairo_set_source_surface(cr, kept_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// ----- the square ---------------------------------------------------------------------------

ColorPanel::Made::~Made() {
  if (picture) cairo_surface_destroy(picture);
}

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
  const bool same = shownHue_ && *shownHue_ == endColor;
  const bool ready = made_ && job_.done() && made_->hue == endColor && made_->picture;
  if (same && !ready) return;
  if (!same) {
    // The bytes straight from the hue (made beside the frames when they are ready); the
    // floating-point square stays for whoever asks for it (CalcArrayColor).
    arrayColor.clear();
    displayed_ = ready
                     ? std::move(made_->bytes)
                     : drawing::SaturationValueBytes(Color::FromColor32(endColor), TexPixelLength);
    shownHue_ = endColor;
    tex2d->SetPixels(displayed_);
    tex2d->Apply();
  }
  if (auto* square = dynamic_cast<SquareImage*>(ri)) {
    if (ready)
      square->Keep(std::exchange(made_->picture, nullptr), made_->toDevice, made_->rect,
                   tex2d->version());
    else
      square->Drop();
  }
  if (ready) made_.reset();
}

bool ColorPanel::Placement(engine::Affine2& toDevice, int& screenWidth, int& screenHeight) {
  engine::Engine* e = gameObject().scene().engine();
  if (!e || !rt) return false;
  screenWidth = e->ui().width();
  screenHeight = e->ui().height();
  // As the screen's composition draws its graphics.
  toDevice = engine::Affine2{1, 0, 0, -1, 0, double(screenHeight)} * rt->localToScreen();
  return screenWidth > 0 && screenHeight > 0;
}

void ColorPanel::Prepare(Color32 hue) {
  Build();
  if (!job_.done()) return;
  engine::Affine2 toDevice;
  int w = 0, h = 0;
  if (!Placement(toDevice, w, h)) return;
  const engine::Box rect = rt->rect();
  auto* square = dynamic_cast<SquareImage*>(ri);
  if (!square) return;
  if (shownHue_ && *shownHue_ == hue && square->KeepsFor(toDevice, rect)) return;
  if (made_ && made_->hue == hue && SameAffine(made_->toDevice, toDevice) &&
      SameBox(made_->rect, rect))
    return;
  auto made = std::make_unique<Made>();
  made->hue = hue;
  made->toDevice = toDevice;
  made->rect = rect;
  made->screenWidth = w;
  made->screenHeight = h;
  Made* m = made.get();
  made_ = std::move(made);
  const int L = TexPixelLength;
  job_.Start([m, L] {
    m->bytes = drawing::SaturationValueBytes(Color::FromColor32(m->hue), L);
    // The texture's picture as the texture makes it, painted as the raw image paints it, onto
    // a clear picture of the screen's size: only the square's rows take memory.
    cairo_surface_t* tex = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, L, L);
    cairo_surface_flush(tex);
    engine::StraightBottomUpToArgb(m->bytes.data(), L, L, cairo_image_surface_get_data(tex),
                                   cairo_image_surface_get_stride(tex));
    cairo_surface_mark_dirty(tex);
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m->screenWidth, m->screenHeight);
    cairo_t* cr = cairo_create(picture);
    engine::PaintRawPicture(cr, m->toDevice, m->rect, tex, L, L, engine::FilterMode::Bilinear,
                            1.0f);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    cairo_surface_destroy(tex);
    m->picture = picture;
  });
}

void ColorPanel::DropPrepared() {
  if (job_.done()) made_.reset();
  if (auto* square = dynamic_cast<SquareImage*>(ri)) square->Drop();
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

bool ColorManager::FindParts(Painter*& painter) {
  // The first showing comes before Start: the parts are found here then.
  if (!CRGB) CRGB = gameObject().GetComponentInChildren<ColorRGB>();
  if (!CP) CP = gameObject().GetComponentInChildren<ColorPanel>();
  if (!CC) CC = gameObject().GetComponentInChildren<ColorCircle>();
  // Found once: the main object lives as long as the scene, and the search walks it all.
  if (!painter_)
    if (SceneObject* cam = gameObject().scene().FindAny("Main Camera"))
      painter_ = cam->GetComponent<Painter>();
  painter = painter_;
  if (!painter || !CRGB || !CP || !CC) return false;
  if (CRGB->arrayColor.empty()) CRGB->CalcArrayColor();
  return true;
}

float ColorManager::OpeningHueValue(const drawing::PickerPlace& at) const {
  // A grey has no hue: the slider stays where it is.
  if (at.hasHue || !sliderCRGB) return at.hueSlider;
  return sliderCRGB->value();
}

void ColorManager::PrepareOpening() {
  Painter* painter = nullptr;
  if (gameObject().activeInHierarchy() || !FindParts(painter)) return;
  const drawing::PickerPlace at =
      drawing::PickerPlaceOf(painter->penView().color(), CRGB->TexPixelHeight, CP->TexPixelLength);
  CP->Prepare(CRGB->GetColorBySliderValue(OpeningHueValue(at)));
}

void ColorManager::ShowCurrentColor() {
  Painter* painter = nullptr;
  if (!FindParts(painter)) return;
  const drawing::PickerPlace at =
      drawing::PickerPlaceOf(painter->penView().color(), CRGB->TexPixelHeight, CP->TexPixelLength);
  // Placed without telling the listeners: opening the picker picks nothing.
  if (at.hasHue && sliderCRGB) sliderCRGB->set_value(at.hueSlider, false);
  CP->SetColorPanel(CRGB->GetColorBySliderValue(sliderCRGB ? sliderCRGB->value() : at.hueSlider));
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
  // The square's pictures are made again beside the frames before the next opening.
  if (CP) CP->DropPrepared();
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
  auto* squareImg = square->AddComponent<SquareImage>();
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
