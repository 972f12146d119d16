// Builders of consistently styled interface pieces: bars, icon buttons (with pressed, disabled
// and active looks), bottom-sheet windows with a title and a close button, centred dialogs over
// a dimmed backdrop, labels and sliders. Sizes are given at the 1080-pixel-wide reference screen
// and scaled with the screen width. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/ui/slider.h"
#include "engine/ui/widgets.h"

namespace pomelu {

// The look: light bars, dark line icons, one accent colour for the active tool.
namespace style {
inline constexpr engine::Color kBar{0.975f, 0.975f, 0.97f, 0.93f};
inline constexpr engine::Color kSheet{0.99f, 0.99f, 0.985f, 0.98f};
inline constexpr engine::Color kBorder{0.16f, 0.17f, 0.19f, 0.12f};
inline constexpr engine::Color kInk{0.16f, 0.17f, 0.19f, 1};
inline constexpr engine::Color kInkMuted{0.42f, 0.44f, 0.48f, 1};
inline constexpr engine::Color kAccent{0.17f, 0.42f, 0.82f, 1};
inline constexpr engine::Color kAccentSoft{0.17f, 0.42f, 0.82f, 0.13f};
inline constexpr engine::Color kPressed{0.16f, 0.17f, 0.19f, 0.11f};
inline constexpr engine::Color kDim{0.05f, 0.06f, 0.08f, 0.38f};
inline constexpr engine::Color kTip{0.20f, 0.21f, 0.24f, 0.92f};
inline constexpr engine::Color kOnDark{0.98f, 0.98f, 0.98f, 1};
inline constexpr float kDisabledAlpha = 0.3f;

inline constexpr float kReferenceWidth = 1080;
inline constexpr float kTopBarHeight = 150;
inline constexpr float kBottomBarHeight = 170;
inline constexpr float kButtonSize = 120;  // touch target, about 9 mm on a phone
inline constexpr float kSheetHeaderHeight = 120;
inline constexpr float kCornerRadius = 36;
inline constexpr float kTitleFontSize = 46;
inline constexpr float kBodyFontSize = 46;
}  // namespace style

// Scale of reference pixels on this screen.
struct UiScale {
  float k = 1;
  static UiScale ForWidth(int screenWidth) { return {screenWidth / style::kReferenceWidth}; }
  static UiScale For(const engine::Scene& scene);
  float operator()(float reference) const { return reference * k; }
};

// An interface object with a rectangle under `parent`.
engine::SceneObject* MakeUI(engine::Scene& scene, const std::string& name,
                            engine::SceneObject* parent);

// A full-width bar along the top or the bottom edge of `parent`.
enum class Edge { Top, Bottom };
engine::SceneObject* MakeBar(engine::SceneObject* parent, const std::string& name, Edge edge,
                             float heightRef, UiScale s);

// Keeps an icon button's look in step with its button and an optional "is this tool active"
// test: pressed shows a soft backdrop, active the accent, not interactable a faded icon.
class ButtonLook : public engine::Behaviour {
 public:
  engine::Button* button = nullptr;
  engine::Image* background = nullptr;
  engine::Image* icon = nullptr;
  bool tintIcon = true;  // false for icons that show a colour of their own (the pen swatch)
  std::function<bool()> isActive;
  void LateUpdate() override { Refresh(); }
  void Refresh();
};

struct IconButton {
  engine::SceneObject* object = nullptr;
  engine::Button* button = nullptr;
  engine::Image* background = nullptr;
  engine::Image* icon = nullptr;  // on the child "Icon"
  ButtonLook* look = nullptr;
};

// A square icon button of `sizeRef` (at least the 120 px touch target) placed at `anchor` of
// its parent with its centre `offsetRef` away. `iconPath` is a picture resource ("Img/UI/undo").
IconButton MakeIconButton(engine::SceneObject* parent, const std::string& name,
                          const std::string& iconPath, engine::Vec2 anchor, engine::Vec2 offsetRef,
                          UiScale s, float sizeRef = style::kButtonSize);

// Runs `f` on a click, for as long as `owner`'s object exists (a handle, not a raw pointer, so a
// destroyed owner makes the click harmless).
void OnClick(engine::Button* b, engine::SceneObject* owner, std::function<void()> f);

// A rounded card: fill in the image's colour with a faint border.
engine::Image::Painter CardPicture(float radius, float border);

struct Sheet {
  engine::SceneObject* window = nullptr;   // "Win_<name>", hidden
  engine::SceneObject* content = nullptr;  // the area below the title
  engine::Text* title = nullptr;
  IconButton close;  // "Btn_Close_<name>", hides the window (HideOnly)
};
// A bottom sheet over the lower part of `parent`, standing `bottomRef` above its bottom edge,
// with a title line and a close button; hidden at start.
Sheet MakeBottomSheet(engine::SceneObject* parent, const std::string& name,
                      const std::string& title, float contentHeightRef, float bottomRef, UiScale s);

struct Dialog {
  engine::SceneObject* root = nullptr;  // full-screen dimmed backdrop that swallows touches
  engine::SceneObject* card = nullptr;  // the centred card
};
Dialog MakeDialog(engine::SceneObject* parent, const std::string& name, engine::Vec2 sizeRef,
                  UiScale s);

engine::Text* MakeLabel(engine::SceneObject* parent, const std::string& name,
                        const std::string& text, float fontSizeRef, engine::Color color,
                        engine::TextAnchor alignment, UiScale s);

// A horizontal slider filling `parent`'s width less `insetRef` at each side, `heightRef` high,
// centred `yRef` above the middle of its parent.
engine::Slider* MakeSlider(engine::SceneObject* parent, const std::string& name, float insetRef,
                           float yRef, float heightRef, UiScale s);

// Width of one line of text in the interface font.
float MeasureTextWidth(const std::string& text, float fontSize);
// Breaks `text` into lines no wider than `maxWidth`: between words where there are spaces,
// between characters otherwise (Chinese has no spaces). Existing line breaks stay.
std::string WrapText(const std::string& text, float fontSize, float maxWidth);

}  // namespace pomelu
