// GIF's variable-length-code LZW decoding of one image's data sub-blocks. Plain code; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gif {

// Reads the sub-blocks that start at `pos` in `data` (each a size byte and that many bytes, up to
// a size of 0, which is consumed too) and decodes them with the LZW minimum code size
// `dataSize`. Returns width × height colour indices; a stream that gives fewer leaves zeros.
struct LzwResult {
  std::vector<uint8_t> indices;
  size_t end = 0;          // the position after the block terminator
  bool truncated = false;  // the data ended before the terminator
  bool invalid = false;    // a code size outside 1 … 11
};

class LZWDecoder {
 public:
  static LzwResult DecodePixels(std::span<const uint8_t> data, size_t pos, int width, int height,
                                int dataSize);
};

}  // namespace gif
