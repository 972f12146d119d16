// Placeholder until the shape tools land.
#include "core/painter.h"

namespace pomelu {
void Painter::DrawStraightLine() {}
void Painter::DrawRectangle() {}
void Painter::DrawCircle() {}
}  // namespace pomelu
