// The free-form selection's mask: how much of each pixel a closed path covers. The path is given
// in layer pixels (x from the left, y from the bottom; pixel (i, j) spans [i, i+1) x [j, j+1)); it
// closes itself from its last point back to its first, and a pixel counts as inside by the
// non-zero winding rule, so a path that crosses itself still selects every loop it makes. The
// coverage is the alpha of the selected picture and of the patch a cut lays under it, so both
// share one antialiased edge. Pure computation; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/math.h"

namespace pomelu::selection {

struct LassoMask {
  int x = 0, y = 0, width = 0, height = 0;  // the covered pixels' bounding box in the layer
  // width * height coverages, 0..255, rows from the bottom as the box's pixels are read.
  std::vector<uint8_t> coverage;
  uint8_t at(int px, int py) const { return coverage[size_t(py) * size_t(width) + size_t(px)]; }
};

// The mask of `path` clipped to a layer of `layerWidth` x `layerHeight`; nothing for a path of
// fewer than three points or one that covers no pixel (a line, a point, a path off the layer).
std::optional<LassoMask> LassoCoverage(const std::vector<engine::Vec2>& path, int layerWidth,
                                       int layerHeight);

}  // namespace pomelu::selection
