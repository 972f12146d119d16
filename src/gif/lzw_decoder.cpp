// LZW decoding of GIF image data; see lzw_decoder.h.
#include "gif/lzw_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace gif {

namespace {
constexpr int kMaxCodes = 4096;  // codes are at most 12 bits
}

LZWDecoder::Result LZWDecoder::DecodePixels(ByteReader& in, int width, int height, int dataSize,
                                            const RowSink& row) {
  if (dataSize < 1 || dataSize > 11) return Result::Invalid;
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  const size_t total = w * h;
  std::vector<uint8_t> line(w);
  size_t col = 0, out = 0;
  auto put = [&](uint8_t index) {
    line[col++] = index;
    ++out;
    if (col == w) {
      row(line.data());
      col = 0;
    }
  };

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
  bool ended = false;  // end-of-information seen, or every pixel filled
  std::array<uint8_t, 255> block{};

  // Walks the sub-blocks; after the end of the codes the rest of them is skipped.
  for (;;) {
    const int size = in.Byte();
    if (size < 0) return Result::Truncated;
    if (size == 0) break;  // the terminator
    if (ended) {
      if (!in.Skip(size_t(size))) return Result::Truncated;
      continue;
    }
    if (!in.Read(block.data(), size_t(size))) return Result::Truncated;
    for (int b = 0; b < size && !ended; ++b) {
      bits |= uint32_t(block[size_t(b)]) << bitCount;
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
        int c = code;
        if (old == -1) {
          if (code >= clear) continue;  // nothing to refer to yet: a broken stream, skip the code
          if (out < total) put(uint8_t(code));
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
          c = old;
        }
        while (c >= clear) {
          stack[sp++] = suffix[c];
          c = prefix[c];
        }
        stack[sp++] = uint8_t(c);
        const uint8_t head = uint8_t(c);
        while (sp > 0 && out < total) put(stack[--sp]);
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
  }
  // The pixels the codes did not reach are index 0.
  while (out < total) put(0);
  return Result::Complete;
}

}  // namespace gif
