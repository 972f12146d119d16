// GIF's variable-length-code LZW decoding of one image's data sub-blocks, handed out a row at a
// time so that an image never needs its whole grid of indices in memory. Plain code; any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "gif/byte_reader.h"

namespace gif {

class LZWDecoder {
 public:
  enum class Result {
    Complete,   // up to the block terminator (consumed too)
    Truncated,  // the data ended before the terminator
    Invalid,    // a minimum code size outside 1 … 11; nothing is read
  };
  // Called `height` times with `width` colour indices, in the order the file gives the rows.
  using RowSink = std::function<void(const uint8_t* indices)>;

  // Reads the sub-blocks at `in` (each a size byte and that many bytes, up to a size of 0) and
  // decodes them with the LZW minimum code size `dataSize`. Codes that give fewer than
  // width × height indices leave the rest 0; only a complete stream hands every row out.
  static Result DecodePixels(ByteReader& in, int width, int height, int dataSize,
                             const RowSink& row);
};

}  // namespace gif
