// PNG encoding and decoding of 8-bit RGBA pictures. Pixel arrays are bottom row first, like every
// stored picture; PNG rows run top first, and the flip happens only in here. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/color.h"

namespace engine {

// Empty on failure (bad sizes or too few pixels).
std::vector<uint8_t> EncodePng(std::span<const Color32> pixels, int width, int height);

struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<Color32> pixels;  // bottom row first
};
// Any PNG the decoder understands, converted to 8-bit RGBA. Nothing for data that is not a valid
// PNG or whose pixel count exceeds `maxPixels` (so a hostile header cannot make us allocate
// gigabytes).
std::optional<DecodedPicture> DecodePng(std::span<const uint8_t> png,
                                        uint64_t maxPixels = uint64_t{1} << 26);

}  // namespace engine
