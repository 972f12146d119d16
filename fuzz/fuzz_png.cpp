// PNG decoding (thumbnails in the open window) on any bytes: never a crash, and a picture it gives
// has as many pixels as its size says, within the bound asked for.
#include <cstdlib>

#include "engine/platform/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kMaxPixels = uint64_t{1} << 20;
  const auto png = engine::DecodePng({data, size}, kMaxPixels);
  if (!png) return 0;
  const uint64_t n = uint64_t(png->width) * uint64_t(png->height);
  if (png->width <= 0 || png->height <= 0 || n > kMaxPixels || png->pixels.size() != n)
    std::abort();
  return 0;
}
