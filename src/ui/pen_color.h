// The behaviours of the pen-colour and eraser-size windows: PenColor (on each window's content)
// keeps the preview of colour and size and the custom colour swatches in step with the pen and
// takes the size scroll bar; SelectedColor (on a swatch) sets the swatch's colour; ColorPanelBtn
// opens the colour picker (and has its square made ahead while its window shows). Colours go to the
// bucket while it is the tool, to the pen otherwise. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "editor/painter.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/slider.h"
#include "engine/ui/widgets.h"
#include "ui/ui_manager.h"

namespace pomelu {

class PenColor : public engine::Behaviour {
 public:
  engine::SceneObject* previewPenColorAndSize = nullptr;  // with an image widget
  engine::Slider* scrollbar = nullptr;                    // the size, 0 … 1
  float SizeScale = 0.9f;                                 // from scroll-bar value to preview scale
  Painter* painter = nullptr;
  std::vector<engine::Image*> images;  // the custom colour swatches, newest first
  // The window's title: what the colours set in the tool shown (the bucket's fill colour, or
  // the pen's); may be null (the eraser window).
  engine::Text* title = nullptr;
  std::string penTitle, fillTitle;

  // Shown: the preview takes the colour the swatches set now, the swatches the custom colours,
  // the title the name of that colour.
  void OnEnable() override;
  // The pen window's scroll bar: preview scale and the pen's width.
  void OnPenSizeChanged();
  // The eraser window's scroll bar: preview scale and both the pen's and the eraser's width.
  void OnEraserSizeChanged();
  // A swatch: the preview and the pen's (or the bucket's) colour; the custom colours stay.
  void ChangeColor(engine::Color cl);

 private:
  void PreviewScale(float v);
};

class SelectedColor : public engine::Behaviour {
 public:
  // The window behaviour the swatch reports to (the pen window's content).
  PenColor* penColor = nullptr;
  void Start() override;
  void changeColor();

 private:
  bool added_ = false;
};

class ColorManager;

// While its window shows, the picker's square for the current colour is made beside the frames,
// so that the frame that opens the picker only places it.
class ColorPanelBtn : public engine::Behaviour {
 public:
  UIManager* uIManager = nullptr;
  void OnEnable() override;
  void OnDisable() override;
  void OpenColorPanel();

 private:
  ColorManager* Picker();
  engine::Routine PrepareAtFrameEnds();
  engine::ObjectRef picker_;
  bool opening_ = false;  // its window hides for the picker it opens
};

}  // namespace pomelu
