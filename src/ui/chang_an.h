// ChangAn: the long-press behaviour of a page-turn button. A short press turns one page when the
// finger lifts; holding the button longer than `Ping` seconds turns a page every 0.1 s until the
// finger lifts, without an extra turn on release. It calls Painter's page-turn operations.
// Attach it to the button's object in place of a click handler (the first pointer
// handler of an object takes its events). Main thread only.
#pragma once

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class Painter;

class ChangAn : public engine::Behaviour,
                public engine::IPointerDownHandler,
                public engine::IPointerUpHandler {
 public:
  static constexpr float kDefaultPing = 0.5f;  // seconds

  // ----- scene settings -----
  float Ping = kDefaultPing;
  Painter* painter = nullptr;                 // null: the Painter on "Main Camera"
  int dir = 0;                                // 0 next page, otherwise previous page

  // ----- state -----
  bool IsStart = false;    // held, repetition not started yet
  double LastTime = 0;     // engine time of the press; 0 when not timing
  bool isPressed = false;  // repetition runs for this hold

  void LongPress(bool bStart);

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnPointerDown(engine::PointerEventData& e) override { LongPress(true); }
  void OnPointerUp(engine::PointerEventData& e) override { LongPress(false); }

 private:
  // The editor whose pages turn (null when there is none).
  Painter* Editor();
};

}  // namespace pomelu
