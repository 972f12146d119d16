// ExportPress: the press of the export button. A short press exports the GIF when the finger
// lifts, as the button always has; holding it longer than `Ping` seconds opens the export window
// instead, where the user picks the GIF or the MP4 video. Attach it to the button's object in
// place of its click handler (the first pointer handler of an object takes its events). Main
// thread only.
#pragma once

#include <functional>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class ExportPress : public engine::Behaviour,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
 public:
  static constexpr float kDefaultPing = 0.5f;  // seconds

  float Ping = kDefaultPing;
  std::function<void()> onTap;   // the finger lifted before Ping
  std::function<void()> onHold;  // Ping passed with the finger down

  void Update() override;
  void OnDisable() override { pressedAt_ = 0; }
  void OnPointerDown(engine::PointerEventData&) override;
  void OnPointerUp(engine::PointerEventData&) override;

 private:
  double pressedAt_ = 0;  // engine time of the press; 0 when not held
};

}  // namespace pomelu
