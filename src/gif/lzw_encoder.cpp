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

// How many of p[0 .. limit) equal b, counted eight at a time.
inline size_t RunAhead(const uint8_t* p, size_t limit, uint8_t b) {
  const uint64_t pattern = uint64_t(b) * 0x0101010101010101ull;
  size_t k = 0;
  for (; k + 8 <= limit; k += 8) {
    uint64_t w;
    std::memcpy(&w, p + k, 8);
    if (const uint64_t x = w ^ pattern) return k + size_t(std::countr_zero(x) / 8);
  }
  while (k < limit && p[k] == b) ++k;
  return k;
}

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
  const size_t n = indices.size();
  // At most one code a pixel, of 12 bits, and a clear code every few thousand: the words are
  // written into room for all of them and copied out once.
  const size_t room = n + n / 2 + n / 1024 + 64;
  if (buffer_.size() < room) buffer_.resize(room);
  BitWriter w{0, 0, buffer_.data()};
  Reset();
  int next = kFirstFree;  // the next free code
  w.Put(kClear, WidthOf(next - 1));
  const uint8_t* in = indices.data();
  if (n > 0) {
    // The string read so far is code `cur`; while it is one index `rb` repeated `run` times,
    // `run` > 0 and its longer runs are found in runCodes_.
    int cur = in[0];
    uint8_t rb = in[0];
    int run = 1;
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
    size_t i = 1;
    while (i < n) {
      uint8_t b = in[i];
      if (run > 0 && b == rb) {
        std::vector<uint16_t>& runs = runCodes_[b];
        const int longest = int(runs.size()) + 1;
        if (run < longest) {
          const size_t k = RunAhead(in + i, std::min(size_t(longest - run), n - i), b);
          run += int(k);
          i += k;
          cur = runs[size_t(run - 2)];
          if (i == n) break;
          if (run < longest) continue;  // the run of b ended before the table's longest
          b = in[i];
          if (b != rb) continue;
        }
        // One more b than the table's longest run: a new entry.
        emit(b, [&] {
          if (runs.empty()) runsUsed_.push_back(b);
          runs.push_back(uint16_t(next));
        });
        ++i;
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
      ++i;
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
