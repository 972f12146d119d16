// The project thumbnail: bilinear scaling of a picture to 150 × 75 (and, through the engine, PNG
// coding of RGBA pictures). Pixel arrays here are bottom row first, like every stored picture;
// PNG rows run top first, and the flip happens only inside EncodePng / DecodePng.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/color.h"
#include "engine/platform/png.h"

namespace pomelu {

inline constexpr int kThumbnailWidth = 150;
inline constexpr int kThumbnailHeight = 75;

// A targetW × targetH picture whose pixel (x, y) is the bilinear sample of the source at the
// normalised position (x / targetW, y / targetH) from the lower-left corner, without a half-pixel
// offset. Exactly:
//   sx = x × srcW / targetW, sy = y × srcH / targetH   (source pixel i sits at coordinate i)
//   x0 = floor(sx), x1 = min(x0 + 1, srcW - 1), fx = sx - x0   (likewise y0, y1, fy)
//   each channel = round-half-up of the weighted mean of the four pixels (x0|x1, y0|y1).
// Samples therefore never reach past the last row or column: the neighbour beyond the edge is
// the edge pixel itself (clamp to edge). Gives an empty vector when a size is not positive or
// the source holds fewer than srcW × srcH pixels.
std::vector<engine::Color32> ScaleTexture(std::span<const engine::Color32> source, int srcW,
                                          int srcH, int targetW, int targetH);

// PNG coding lives with the engine's platform services; the thumbnail uses it from there.
using engine::DecodedPicture;
using engine::DecodePng;
using engine::EncodePng;

}  // namespace pomelu
