// The colour picker window "Win_ColorPanel": a hue strip with its slider, the
// saturation-value square for the chosen hue with a marker that a press or a drag moves (also a
// mouse drag on the desktop), and a preview of the picked colour. Closing the window makes the
// picked colour the current one (the pen's, or the bucket's while it is the tool) and adds it to
// the custom colours, once, if anything was picked while it was open; the current colour follows
// the marker meanwhile, so the pen button shows the colour being picked. It opens at the current
// colour. The pictures and rules are
// drawing/color_picker.h; these behaviours put them on screen and follow the pointer.
//
// The square's rectangle is TexPixelLength units a side (scaled on screen by its object's
// scale), and the marker, a child anchored at its bottom-left corner, takes its anchored position
// as the square's pixel coordinates. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/texture.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/slider.h"
#include "engine/ui/widgets.h"
#include "ui/interface_build.h"

namespace pomelu {

// The hue strip, built before its first frame.
class ColorRGB : public engine::Behaviour {
 public:
  int32_t TexPixelWdith = 16;
  int32_t TexPixelHeight = 384;
  std::shared_ptr<engine::Texture> tex2d;
  engine::RawImage* ri = nullptr;
  std::vector<engine::Color32> arrayColor;

  void Start() override;
  void CalcArrayColor();
  engine::Color32 GetColorBySliderValue(float value) const;
};

// The marker on the square.
class ColorCircle : public engine::Behaviour, public engine::IDragHandler {
 public:
  using RetureTextuePosition = std::function<void(engine::Vec2)>;
  engine::RectTransform* rt = nullptr;
  int32_t width = 256, height = 256;

  void Start() override;
  void OnDrag(engine::PointerEventData& e) override;
  // Raises getPos with the marker's anchored position.
  void setShowColor();
  // The getPos event: a subscription is a token to unsubscribe with.
  int Subscribe(RetureTextuePosition f);
  void Unsubscribe(int token);
  void RaiseGetPos(engine::Vec2 pos);

 private:
  std::vector<std::pair<int, RetureTextuePosition>> getPos_;
  int nextToken_ = 1;
};

// The saturation-value square.
class ColorPanel : public engine::Behaviour,
                   public engine::IPointerClickHandler,
                   public engine::IPointerDownHandler,
                   public engine::IDragHandler {
 public:
  int32_t TexPixelLength = 256;
  std::shared_ptr<engine::Texture> tex2d;
  engine::RawImage* ri = nullptr;
  std::vector<engine::Color> arrayColor;
  engine::RectTransform* rt = nullptr;
  engine::RectTransform* circleRect = nullptr;

  void Start() override;
  void SetColorPanel(engine::Color32 endColor);
  void CalcArrayColor(engine::Color32 endColor);
  // The displayed pixel at column (int)pos.x, row (int)pos.y.
  engine::Color32 GetColorByPosition(engine::Vec2 pos) const;
  void OnPointerDown(engine::PointerEventData& e) override {}
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;

 private:
  void Build();
  std::vector<engine::Color32> displayed_;   // what tex2d shows
  std::optional<engine::Color32> shownHue_;  // the hue it shows the square of
};

// Moves `marker` to the screen point `screen` on the square `square`, as the marker's anchored
// position (pixels of the square from its bottom-left corner); clamped when `clamp` is set.
void PlaceMarker(engine::RectTransform& square, engine::RectTransform& marker, engine::Vec2 screen,
                 int width, int height, bool clamp);

// Wires strip, square and marker; commits the picked colour when the window hides.
class ColorManager : public engine::Behaviour {
 public:
  ColorRGB* CRGB = nullptr;
  ColorPanel* CP = nullptr;
  ColorCircle* CC = nullptr;
  engine::Slider* sliderCRGB = nullptr;
  engine::Image* colorShow = nullptr;
  bool is_updata = false;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void CC_getPos(engine::Vec2 pos);
  void OnCRGBValueChanged(float value);

 private:
  // Hue slider, square and marker at the current colour (the pen's, or the bucket's while it is
  // the tool), and the preview showing it.
  void ShowCurrentColor();
  int token_ = 0;
};

// Builds "Win_ColorPanel" (hidden) into the container; its close button is "Btn_Close".
engine::SceneObject* BuildColorPickerWindow(const InterfaceBuild& b);

}  // namespace pomelu
