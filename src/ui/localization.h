// The small text behaviours of the interface: LocalizationText (a text widget filled from a key
// of the text table, model/localization.h), SetText (the record on a project-list
// item), DelayShoeText (reveals an object a number of shown frames later) and FontAnim (a text
// that grows in). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "model/localization.h"

namespace pomelu {

// Sets its object's text widget from the table before the first frame. An absent key leaves the
// widget empty. The language never changes during a run, so the text is set once.
class LocalizationText : public engine::Behaviour {
 public:
  std::string key = " ";
  void Start() override;
};

// The record carried by each item of the project list; the confirmation box takes its fields
// over when the item is tapped or held.
class SetText : public engine::Behaviour {
 public:
  engine::Text* imgname = nullptr;  // the label showing the project's name
  std::string filename;             // the project folder name handed to opening and deleting
  int32_t mainVersion = 0;
  int32_t subVersion = 0;
  int32_t releaseNum = 0;

  // Sets both the label and `filename` to `t`.
  void Text(const std::string& t);
};

// Shows `target` once its own object has been shown for more than delayTime × the tutorial
// speed frames (on the 202nd frame with the initial values). The frame count is not restarted
// at a later showing, and each showing multiplies delayTime again; both stop at the int32 limit
// instead of wrapping round.
class DelayShoeText : public engine::Behaviour {
 public:
  int32_t delayTime = 20;
  int32_t deltaTime = 0;     // frames counted while shown
  engine::ObjectRef target;  // the object to reveal

  void OnEnable() override;
  void Update() override;
};

// Grows its text widget's font size from 0 by 3 each frame until it reaches fontSizeEnd;
// restarts at 0 every time its object is shown.
class FontAnim : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;  // its own text widget, taken before the first frame
  int32_t fontSizeEnd = 96;
  int32_t fontSize = 0;
  bool begin = false;

  void OnEnable() override;
  void Start() override;
  void Update() override;
  static constexpr int32_t kStep = 3;  // font size units per frame
};

}  // namespace pomelu
