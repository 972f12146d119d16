// LZW coding of a GIF image's indices (8-bit codes, the clear code 256, the end code 257, codes
// of 9 to 12 bits, a clear when the table is full), into the bytes of the image data without
// the sub-block framing. Runs of one index, the paper between the strokes of a drawing, are
// coded a whole stretch at a time: the strings of one repeated index that the table holds are
// kept in a list of their own, so the longest that fits the run ahead is found without a lookup
// per pixel. The image comes as runs of one index (the palette's stretches, as they are), so a
// long run is taken without a pass over its pixels; Encode takes plain indices. Plain code; one
// encoder per thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

class LzwEncoder {
 public:
  static constexpr int kMinCodeSize = 8;

  // A run of one index: index << kRunBits | length (0 … kRunMask; neighbours may share an index).
  static constexpr int kRunBits = 24;
  static constexpr uint32_t kRunMask = (1u << kRunBits) - 1;
  // Appends `length` pixels of `index` to `runs`, lengthening the last run where it can.
  static void AppendRun(std::vector<uint32_t>& runs, uint8_t index, uint32_t length) {
    if (!runs.empty() && runs.back() >> kRunBits == index &&
        (runs.back() & kRunMask) <= kRunMask - length) {
      runs.back() += length;
      return;
    }
    for (; length > kRunMask; length -= kRunMask)
      runs.push_back(uint32_t(index) << kRunBits | kRunMask);
    runs.push_back(uint32_t(index) << kRunBits | length);
  }

  LzwEncoder();
  // Codes `indices` as one image and replaces `out` with the coded bytes.
  void Encode(std::span<const uint8_t> indices, std::vector<uint8_t>& out);
  // The same for the image of `pixels` pixels given as runs: the same bytes, without a pass over
  // the pixels of a long run.
  void EncodeRuns(std::span<const uint32_t> runs, size_t pixels, std::vector<uint8_t>& out);

 private:
  void Reset();

  // (prefix << 8 | byte) → code for strings that are not a run of one index, by open addressing:
  // a slot holds key << 12 | code (0 when empty; a code is never 0). In 64 KB and a quarter full
  // at most, so that the lookup every pixel makes mostly takes one probe, close to the core.
  static constexpr int kSlots = 1 << 14;
  std::vector<uint32_t> slots_;
  // The strings of one index b repeated n times (n >= 2) that the table holds: runCodes_[b][n-2].
  // A run of n can only be added after the run of n - 1, so they are always 2 … runLength + 1.
  std::array<std::vector<uint16_t>, 256> runCodes_;
  std::vector<uint8_t> runsUsed_;  // the indices whose list is not empty

  // The coded words are written into buffer_, which keeps its room from image to image.
  std::vector<uint8_t> buffer_;
  std::vector<uint32_t> runs_;  // Encode's
};

}  // namespace gif
