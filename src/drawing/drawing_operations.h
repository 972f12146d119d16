// The drawing tools' operations by name on "Main Camera", so that interface buttons and scripts
// can call them. Main thread only.
#pragma once

namespace pomelu {

class Painter;

// The shape tool buttons, the eraser/pen mode button, a custom colour choice
// ("SetCurrentColor" R G B A, 0..255) and the two size sliders ("OnPenSizeChanged" and
// "OnEraseSizeChanged" with a value 0..1).
void RegisterDrawingOperations(Painter& p);

}  // namespace pomelu
