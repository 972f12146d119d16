// GIF decoding (the open window's rows play each project's GIF) on any bytes: never a crash, and
// what it gives stays within its bounds: frames of the screen's size (or shrunk to fit the size
// asked for) and no more frame bytes than its cap.
#include <cstdlib>

#include "gif/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gif::GifDecoder decoder;
  // A row's thumbnail size and caps small enough for the fuzzer's memory limit.
  decoder.fitWidth = 150;
  decoder.fitHeight = 75;
  decoder.maxFrameBytes = uint64_t{64} << 20;
  decoder.maxWorkPixels = uint64_t{1} << 26;
  gif::GifImage image;
  decoder.DecodeImage({data, size}, image);
  uint64_t bytes = 0;
  for (const gif::GifFrame& f : image.frames()) {
    if (f.width <= 0 || f.height <= 0 || f.width > 150 || f.height > 75 ||
        f.pixels.size() != size_t(f.width) * size_t(f.height))
      std::abort();
    bytes += f.pixels.size() * 4;
  }
  if (bytes > decoder.maxFrameBytes) std::abort();
  return 0;
}
