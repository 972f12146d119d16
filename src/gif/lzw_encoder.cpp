// LZW coding of GIF image data; see lzw_encoder.h.
//
// The code widths follow the reader: it adds one entry per code after the first since a clear,
// one step behind the writer, and widens its codes as soon as its next free entry needs another
// bit. So a code is written with the width of (the writer's next free code - 1), and the end code,
// after which the writer adds nothing, with the width of the next free code itself.
#include "gif/lzw_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gif {

namespace {

constexpr int kClear = 1 << LzwEncoder::kMinCodeSize;
constexpr int kEnd = kClear + 1;
constexpr int kFirstFree = kClear + 2;
constexpr int kMaxCodes = 4096;
constexpr int kSlotBits = 14;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

inline int WidthOf(int code) {
  return std::min(12, 32 - std::countl_zero(unsigned(code)));
}

inline uint32_t SlotOf(uint32_t key) {
  return (key * 2654435761u) >> (32 - kSlotBits);
}

// Codes of `width` bits, first bit first, written a 32-bit word at a time. A local of Encode's,
// so that its state stays in registers.
struct BitWriter {
  uint64_t bits = 0;
  int count = 0;
  uint8_t* at;
  void Put(int code, int width) {
    bits |= uint64_t(code) << count;
    count += width;
    if (count >= 32) {
      const uint32_t word = uint32_t(bits);
      const uint8_t b[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                            uint8_t(word >> 24)};
      std::memcpy(at, b, 4);
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
};

}  // namespace

LzwEncoder::LzwEncoder() : slots_(kSlots, 0) {
  static_assert(kSlots == 1 << kSlotBits, "SlotOf takes the slots' bits");
  static_assert(kSlots >= 2 * kMaxCodes, "the table stays at most half full");
}

void LzwEncoder::Reset() {
  std::fill(slots_.begin(), slots_.end(), 0u);
  for (uint8_t b : runsUsed_) runCodes_[b].clear();
  runsUsed_.clear();
}

void LzwEncoder::Encode(std::span<const uint8_t> indices, std::vector<uint8_t>& out) {
  runs_.clear();
  for (uint8_t b : indices) AppendRun(runs_, b, 1);
  EncodeRuns(runs_, indices.size(), out);
}

void LzwEncoder::EncodeRuns(std::span<const uint32_t> runs, size_t pixels,
                            std::vector<uint8_t>& out) {
  // At most one code a pixel, of 12 bits, and a clear code every few thousand: the words are
  // written into room for all of them and copied out once.
  const size_t room = pixels + pixels / 2 + pixels / 1024 + 64;
  if (buffer_.size() < room) buffer_.resize(room);
  BitWriter w{0, 0, buffer_.data()};
  Reset();
  int next = kFirstFree;  // the next free code
  w.Put(kClear, WidthOf(next - 1));
  // The pixel read next: index v, of which rem are left in run k.
  size_t k = 0;
  uint32_t rem = 0;
  uint8_t v = 0;
  // Moves to the next run that has pixels; false at the end.
  auto advance = [&] {
    while (rem == 0) {
      if (k >= runs.size()) return false;
      v = uint8_t(runs[k] >> kRunBits);
      rem = runs[k] & kRunMask;
      ++k;
    }
    return true;
  };
  if (advance()) {
    // The string read so far is code `cur`; while it is one index `rb` repeated `run` times,
    // `run` > 0 and its longer runs are found in runCodes_.
    int cur = v;
    uint8_t rb = v;
    int run = 1;
    --rem;
    // The width of the codes written now: that of (the next free code - 1).
    int width = WidthOf(next - 1);
    // Ends the string: writes its code, enters it followed by `byte` (via `add`), and starts the
    // next string at `byte`.
    auto emit = [&](uint8_t byte, auto add) {
      w.Put(cur, width);
      add();
      if (++next == kMaxCodes) {
        w.Put(kClear, width);
        Reset();
        next = kFirstFree;
      }
      width = WidthOf(next - 1);
      cur = byte;
      rb = byte;
      run = 1;
    };
    while (advance()) {
      uint8_t b = v;
      if (run > 0 && b == rb) {
        std::vector<uint16_t>& codes = runCodes_[b];
        const int longest = int(codes.size()) + 1;
        if (run < longest) {
          // As many more b as the table's longest run of b takes, from the runs ahead.
          uint32_t want = uint32_t(longest - run);
          for (;;) {
            const uint32_t t = std::min(rem, want);
            rem -= t, want -= t, run += int(t);
            if (want == 0 || !advance() || v != b) break;
          }
          cur = codes[size_t(run - 2)];
          if (!advance()) break;
          if (run < longest) continue;  // the run of b ended before the table's longest
          if (v != rb) continue;
        }
        // One more b than the table's longest run: a new entry.
        emit(b, [&] {
          if (codes.empty()) runsUsed_.push_back(b);
          codes.push_back(uint16_t(next));
        });
        --rem;
        continue;
      }
      const uint32_t key = uint32_t(cur) << 8 | b;
      uint32_t slot = SlotOf(key);
      for (;;) {
        const uint32_t e = slots_[slot];
        if (e == 0) break;
        if (e >> 12 == key) break;
        slot = (slot + 1) & kSlotMask;
      }
      if (const uint32_t e = slots_[slot]; e != 0) {
        cur = int(e & 0xfff);
        run = 0;
      } else {
        // Not in the table: the string and b enter it at the free slot the search ended on.
        emit(b, [&] { slots_[slot] = key << 12 | uint32_t(next); });
      }
      --rem;
    }
    w.Put(cur, width);
  }
  // The reader has entered the last code's string by now: the end code takes the next width.
  w.Put(kEnd, WidthOf(next));
  const size_t whole = size_t(w.at - buffer_.data());
  out.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(whole));
  for (; w.count > 0; w.count -= 8) {
    out.push_back(uint8_t(w.bits));
    w.bits >>= 8;
  }
}

}  // namespace gif
