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
// as the square's pixel coordinates. While the pen window shows, the square for the colour the
// picker would open at is made ahead on a job of its own (ColorPanel::Prepare), so that the
// opening frame only places it. Main thread only, but for that job, which touches only what it
// makes until the main thread takes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "drawing/color_picker.h"
#include "engine/platform/background_job.h"
#include "engine/render/texture.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/slider.h"
#include "engine/ui/widgets.h"
#include "ui/interface_build.h"

namespace pomelu {

class Painter;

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

// The square's raw image. The square shows scaled up, which is most of what the frame that
// opens the picker would draw; so it may keep a picture of the square as the screen shows it
// (the screen's size, painted as the raw image paints its texture), made beside the frames, and
// draws that picture in place while it is the one for the texture and the place it shows at.
// Otherwise it draws as any raw image.
class SquareImage : public engine::RawImage {
 public:
  ~SquareImage() override { Drop(); }
  void Draw(cairo_t* cr, const engine::Affine2& toDevice, const engine::Box& rect) override;
  // Takes `picture` (one reference) as the square's texture at `version` shows drawn with
  // `toDevice` over `rect`.
  void Keep(cairo_surface_t* picture, const engine::Affine2& toDevice, const engine::Box& rect,
            uint64_t version);
  void Drop();
  // It keeps a picture for its texture as it is now, drawn with `toDevice` over `rect`.
  bool KeepsFor(const engine::Affine2& toDevice, const engine::Box& rect) const;
  bool keeps() const { return kept_ != nullptr; }

 private:
  cairo_surface_t* kept_ = nullptr;
  engine::Affine2 keptToDevice_;
  engine::Box keptRect_;
  uint64_t keptVersion_ = 0;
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
  // Makes the square for `hue` and its picture as the screen shows it (where the square stands
  // now) beside the frames, for a SetColorPanel with that hue to take: nothing when they are
  // made for it already or while earlier ones are being made (a later frame asks again).
  void Prepare(engine::Color32 hue);
  // Lets the prepared square and the kept picture go (the window closed).
  void DropPrepared();

 private:
  // What Prepare makes: written on the job's thread, read on the main thread once it is done.
  struct Made {
    ~Made();
    engine::Color32 hue;
    engine::Affine2 toDevice;
    engine::Box rect;
    int screenWidth = 0, screenHeight = 0;
    std::vector<engine::Color32> bytes;
    cairo_surface_t* picture = nullptr;
  };
  void Build();
  // The square's local units to device pixels as the screen draws it, and the screen's size.
  bool Placement(engine::Affine2& toDevice, int& screenWidth, int& screenHeight);
  std::vector<engine::Color32> displayed_;   // what tex2d shows
  std::optional<engine::Color32> shownHue_;  // the hue it shows the square of
  std::unique_ptr<Made> made_;
  engine::BackgroundJob job_{"colour picker square"};  // after made_: joined before it goes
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
  // While the window that opens the picker shows (every frame): the square for the hue the
  // picker would open at now is made beside the frames, so that the opening frame only places it.
  void PrepareOpening();

 private:
  // The parts, found on first need, and the painter; false while any is missing.
  bool FindParts(Painter*& painter);
  // The hue slider's value the picker opens at for the current colour.
  float OpeningHueValue(const drawing::PickerPlace& at) const;
  // Hue slider, square and marker at the current colour (the pen's, or the bucket's while it is
  // the tool), and the preview showing it.
  void ShowCurrentColor();
  int token_ = 0;
  Painter* painter_ = nullptr;
};

// Builds "Win_ColorPanel" (hidden) into the container; its close button is "Btn_Close".
engine::SceneObject* BuildColorPickerWindow(const InterfaceBuild& b);

}  // namespace pomelu
