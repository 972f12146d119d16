// Placeholder until the pen and eraser state lands.
#include "core/painter.h"

namespace pomelu {
void Painter::ReadCustomColors() {}
void Painter::OnPenSizeChanged(float v) { line_width = v * 0.095f + 0.005f; }
}  // namespace pomelu
