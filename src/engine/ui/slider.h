// A horizontal slider: a track, the filled part up to the value and a round handle, all drawn by
// the widget itself. A press on it jumps the value to the pressed point; a drag moves it. Values
// run from 0 to 1. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/widgets.h"

namespace engine {

class Slider : public Graphic, public IPointerDownHandler, public IDragHandler {
 public:
  float value() const { return value_; }
  // Clamps to 0..1; runs onValueChanged when the value changed and `notify` is set.
  void set_value(float v, bool notify = true);
  std::vector<std::function<void(float)>> onValueChanged;
  void AddListener(std::function<void(float)> f) { onValueChanged.push_back(std::move(f)); }

  Color trackColor{0.85f, 0.85f, 0.86f, 1};
  Color fillColor{0.20f, 0.45f, 0.85f, 1};
  Color handleColor{1, 1, 1, 1};
  Color handleOutlineColor{0.55f, 0.56f, 0.60f, 1};

  // The value of a screen point (bottom-left origin) along the track.
  float ValueAt(Vec2 screen) const;

  void Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 private:
  // Radius of the handle and the inset of the track's ends, in local units.
  static double HandleRadius(const Box& r);
  float value_ = 0;
};

}  // namespace engine
