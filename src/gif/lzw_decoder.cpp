// LZW decoding of GIF image data; see lzw_decoder.h.
#include "gif/lzw_decoder.h"

#include <array>

namespace gif {

namespace {
constexpr int kMaxCodes = 4096;  // codes are at most 12 bits
}

LzwResult LZWDecoder::DecodePixels(std::span<const uint8_t> data, size_t pos, int width, int height,
                                   int dataSize) {
  LzwResult r;
  const size_t total = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
  r.indices.assign(total, 0);
  if (dataSize < 1 || dataSize > 11) {
    r.invalid = true;
    r.end = pos;
    return r;
  }
  const int clear = 1 << dataSize, eoi = clear + 1;
  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{};
  std::array<uint8_t, kMaxCodes> first{};  // the first index of each code's string
  std::array<uint8_t, kMaxCodes + 1> stack{};
  for (int i = 0; i < clear; ++i) suffix[i] = first[i] = uint8_t(i);

  int codeSize = dataSize + 1, codeMask = (1 << codeSize) - 1;
  int next = clear + 2;
  int old = -1;
  uint32_t bits = 0;
  int bitCount = 0;
  size_t out = 0;
  bool ended = false;  // end-of-information seen, or every pixel filled

  // Walks the sub-blocks; after the end of the codes the rest of them is skipped.
  size_t blockLeft = 0;
  for (;;) {
    if (blockLeft == 0) {
      if (pos >= data.size()) {
        r.truncated = true;
        break;
      }
      blockLeft = data[pos++];
      if (blockLeft == 0) break;  // the terminator
      continue;
    }
    if (pos >= data.size()) {
      r.truncated = true;
      break;
    }
    const uint8_t byte = data[pos++];
    --blockLeft;
    if (ended) continue;
    bits |= uint32_t(byte) << bitCount;
    bitCount += 8;
    while (!ended && bitCount >= codeSize) {
      int code = int(bits & uint32_t(codeMask));
      bits >>= codeSize;
      bitCount -= codeSize;
      if (code == clear) {
        codeSize = dataSize + 1;
        codeMask = (1 << codeSize) - 1;
        next = clear + 2;
        old = -1;
        continue;
      }
      if (code == eoi) {
        ended = true;
        break;
      }
      int sp = 0;
      int in = code;
      if (old == -1) {
        if (code >= clear) continue;  // nothing to refer to yet: a broken stream, skip the code
        if (out < total) r.indices[out++] = uint8_t(code);
        old = code;
        if (out >= total) ended = true;
        continue;
      }
      if (code > next || (code == next && next >= kMaxCodes)) {
        ended = true;  // a code that cannot exist yet: the rest of the data is unusable
        break;
      }
      if (code == next) {
        // The string of the previous code plus its own first index.
        stack[sp++] = first[old];
        in = old;
      }
      while (in >= clear) {
        stack[sp++] = suffix[in];
        in = prefix[in];
      }
      stack[sp++] = uint8_t(in);
      const uint8_t head = uint8_t(in);
      while (sp > 0 && out < total) r.indices[out++] = stack[--sp];
      if (next < kMaxCodes) {
        prefix[next] = uint16_t(old);
        suffix[next] = head;
        first[next] = first[old];
        ++next;
        if (next > codeMask && codeSize < 12) {
          ++codeSize;
          codeMask = (1 << codeSize) - 1;
        }
      }
      old = code;
      if (out >= total) ended = true;
    }
  }
  r.end = pos;
  return r;
}

}  // namespace gif
