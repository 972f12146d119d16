// Registration of the drawing tools' named operations. Main thread only.
#include "drawing/drawing_operations.h"

#include <algorithm>

#include "editor/painter.h"

namespace pomelu {

namespace {
// Clamping comes before the narrowing cast, which would otherwise wrap: 300 gives 255 here, not
// 44, and -5 gives 0, not 251.
uint8_t ByteArg(const engine::Args& a, size_t i, int fallback) {
  return uint8_t(std::clamp(engine::ArgInt(a, i, fallback), 0, 255));
}
}  // namespace

// The callbacks capture p by reference, so p must outlive them and stay at the same address.
void RegisterDrawingOperations(Painter& p) {
  p.RegisterOperation("OnBtnShapeToolClick", [&p] { p.OnBtnShapeToolClick(); });
  p.RegisterOperation("OnBtnDrawStraightLineClick", [&p] { p.OnBtnDrawStraightLineClick(); });
  p.RegisterOperation("OnBtnDrawRectangleClick", [&p] { p.OnBtnDrawRectangleClick(); });
  p.RegisterOperation("OnBtnDrawCircleClick", [&p] { p.OnBtnDrawCircleClick(); });
  p.RegisterOperation("OnBtnEraseClick", [&p] { p.OnBtnEraseClick(); });
  p.RegisterOperation("SetCurrentColor", [&p](const engine::Args& a) {
    // Without an alpha the colour is opaque.
    p.SetCurrentColor({ByteArg(a, 0, 0), ByteArg(a, 1, 0), ByteArg(a, 2, 0), ByteArg(a, 3, 255)});
  });
  // The slider value goes on unclamped; the width calculation limits it to 0..1, so 0.5 gives
  // 0.0525 and 2 gives 0.1.
  p.RegisterOperation("OnPenSizeChanged",
                      [&p](const engine::Args& a) { p.OnPenSizeChanged(engine::ArgFloat(a, 0)); });
  // This sets the eraser's kept width and the width in use together, so a resize takes effect
  // without switching the eraser on again.
  p.RegisterOperation("OnEraseSizeChanged", [&p](const engine::Args& a) {
    p.OnEraseSizeChanged(engine::ArgFloat(a, 0));
  });
}

}  // namespace pomelu
