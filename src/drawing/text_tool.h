// Text insertion: the text typed in the window "Win_TextInput" becomes one element of the
// current layer ("Canvas_text", its child "Text" a picture of the text in the pen colour) in the
// middle of the view, one history step of the page, with the picture handles around it so that
// it can be moved, scaled and turned at once. TextSprite draws a text into its picture. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "drawing/pen_state.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "model/editor_context.h"

namespace engine {
class InputField;
}

namespace pomelu::drawing {

// The picture of a text: lines in one colour, drawn in the interface font at `fontSize` screen
// pixels of the start-up view, into the sprite of the object's renderer. When the handles scale
// the object the text is drawn again from the font at the size it is shown at (one texel per
// screen pixel of the start-up view) once the scale has rested for a frame, so an enlarged text
// stays sharp without a redraw in every frame of the drag; its place and size in the
// world do not change by the redraw.
class TextSprite : public engine::Behaviour {
 public:
  float fontSize = 48;
  const std::string& text() const { return text_; }
  engine::Color color() const { return color_; }
  void Set(std::string text, engine::Color color, float pictureScale);
  // The font size whose lines are `lineHeight` pixels apart in the interface font.
  static float FontSizeForLine(float lineHeight);
  // How many texels the picture has per texel of its unscaled drawing (1 until it is scaled).
  float detail() const { return detail_; }

  void LateUpdate() override;

 private:
  void Draw(float detail);
  std::string text_;
  engine::Color color_;
  float pictureScale_ = 1;
  float detail_ = 1;
  float lastWanted_ = 0;  // the scale asked for in the frame before
};

class TextTool {
 public:
  TextTool(EditorContext& ctx, const PenState& pen) : ctx_(ctx), pen_(pen) {}

  // The field of "Win_TextInput" (set by the interface).
  engine::InputField* text_inserted = nullptr;

  void OnBtnInsertTextClick();
  // Places the typed text; returns its "Text" child for the handles (null without a page).
  engine::SceneObject* OnBtnInsertTextOkClick();

 private:
  EditorContext& ctx_;
  const PenState& pen_;
};

}  // namespace pomelu::drawing
