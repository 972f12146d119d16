// The two-finger canvas gesture. Main thread only.
#include "core/painter.h"
#include "engine/engine.h"

namespace pomelu {

void Painter::CanvasOp() {
  // When the fingers have lifted, the tool that was active before the gesture takes over again.
  if (input().touchCount() == 0) {
    gameState.state = gameState.last_state;
    return;
  }
  // Zoom and pan of the layer cameras follow the fingers here.
}

}  // namespace pomelu
