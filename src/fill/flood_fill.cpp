// The flood-fill kernel; see flood_fill.h. Workers touch the shared picture only through atomic
// loads and compare-and-exchanges of whole 32-bit pixels.
#include "fill/flood_fill.h"

#include <algorithm>
#include <bit>
#include <system_error>

namespace pomelu::fill {

namespace {

// A pixel as one 32-bit word, read and written through the picture's Color32 storage.
typedef uint32_t __attribute__((may_alias)) Word;

uint32_t ToWord(engine::Color32 c) {
  return std::bit_cast<uint32_t>(c);
}
engine::Color32 ToColor(uint32_t w) {
  return std::bit_cast<engine::Color32>(w);
}

}  // namespace

engine::Color32 Over(engine::Color32 top, engine::Color32 bottom) {
  const uint32_t ta = top.a, ba = bottom.a * (255 - ta) / 255;  // bottom's share, 0..255
  const uint32_t a = ta + ba;
  if (a == 0) return {0, 0, 0, 0};
  auto mix = [&](uint32_t t, uint32_t b) { return uint8_t((t * ta + b * ba + a / 2) / a); };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), uint8_t(a)};
}

bool FloodFill::Start(std::vector<engine::Color32> pixels, int w, int h, int x, int y,
                      engine::Color32 value) {
  if (busy_ || w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) return false;
  Join();
  color32s = std::move(pixels);
  width = w, height = h, gx = x, gy = y;
  newValue = value;
  oldValue = (x >= 0 && y >= 0 && x < w && y < h) ? color32s[size_t(y) * w + x] : value;
  old_ = ToWord(oldValue);
  new_ = ToWord(newValue);
  busy_ = true;
  claimsDone_.store(0, std::memory_order_relaxed);
  for (auto& f : tEnd_) f.store(false, std::memory_order_relaxed);
  for (auto& u : underlay_) u.clear();
  int started = 0;
  try {
    for (; started < kWorkers; ++started)
      threads_[started] = std::thread([this, started] { Worker(started); });
  } catch (const std::system_error&) {
    // No more threads: the remaining workers' claims run here, and each worker's wait for the
    // others then ends as soon as these are counted.
    for (int k = started; k < kWorkers; ++k) {
      Claims(k);
      claimsDone_.fetch_add(1, std::memory_order_acq_rel);
      claimsDone_.notify_all();
    }
    for (int k = started; k < kWorkers; ++k) {
      WaitForClaims();
      Underlay(k);
      tEnd_[k].store(true, std::memory_order_release);
    }
  }
  return true;
}

bool FloodFill::Done() const {
  for (const auto& f : tEnd_)
    if (!f.load(std::memory_order_acquire)) return false;
  return busy_;
}

void FloodFill::Join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

std::vector<engine::Color32> FloodFill::TakePicture() {
  Join();
  busy_ = false;
  for (auto& f : tEnd_) f.store(false, std::memory_order_relaxed);
  return std::move(color32s);
}

void FloodFill::Run(std::vector<engine::Color32>& pixels, int w, int h, int x, int y,
                    engine::Color32 value) {
  FloodFill f;
  f.Start(std::move(pixels), w, h, x, y, value);
  f.Join();
  pixels = f.TakePicture();
}

// Claims: a pixel is claimed by one atomic compare-and-exchange of the aligned 64-bit word that
// holds it and its neighbour in memory, from the colours just seen to the same with the old
// colour replaced by the new one. The exchange succeeds only while those pixels are unchanged,
// so exactly one worker claims each pixel, and a run of a row is claimed two pixels a step.

namespace {
typedef uint64_t __attribute__((may_alias)) Pair;
constexpr uint64_t kLow = 0xffffffffull;
}  // namespace

// Claims pixel g (a global index, inside the picture) when it has the old colour.
inline bool FloodFill::ClaimPixel(size_t g) {
  Pair* w = reinterpret_cast<Pair*>(color32s.data()) + (g >> 1);
  const int shift = int(g & 1) * 32;
  uint64_t v = __atomic_load_n(w, __ATOMIC_RELAXED);
  while (uint32_t(v >> shift) == old_) {
    const uint64_t d = (v & ~(kLow << shift)) | (uint64_t(new_) << shift);
    if (__atomic_compare_exchange_n(w, &v, d, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
      return true;
  }
  return false;
}

// Claims the pixels of row y from x toward `dir` (+1 or -1) while they have the old colour, up
// to column `end` (inside the row); returns the last one claimed (x - dir when none).
int FloodFill::ClaimRun(int y, int x, int dir, int end) {
  const size_t row = size_t(y) * width;
  Pair* words = reinterpret_cast<Pair*>(color32s.data());
  while (dir > 0 ? x <= end : x >= end) {
    const size_t g = row + x;
    // The other pixel of the word, when it is the next one this way and not beyond the end.
    const size_t g2 = (g & 1) == (dir > 0 ? 0u : 1u) ? g + dir : g;
    const bool two = g2 != g && x != end;
    Pair* w = words + (g >> 1);
    const int s1 = int(g & 1) * 32, s2 = int(g2 & 1) * 32;
    uint64_t v = __atomic_load_n(w, __ATOMIC_RELAXED);
    for (;;) {
      if (uint32_t(v >> s1) != old_) return x - dir;
      uint64_t d = (v & ~(kLow << s1)) | (uint64_t(new_) << s1);
      const bool both = two && uint32_t(v >> s2) == old_;
      if (both) d = (d & ~(kLow << s2)) | (uint64_t(new_) << s2);
      if (__atomic_compare_exchange_n(w, &v, d, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        if (two && !both) return x;  // the next pixel is not of the old colour
        x += two ? 2 * dir : dir;
        break;
      }
    }
  }
  return x - dir;
}

void FloodFill::Claims(int k) {
  // The pixels still to visit, with the run of the row they were found from (dir: that row is
  // y - dir; none for a seed), whose pixels need no second look. Each worker first keeps to its
  // own quarter of the picture around the tap (the quarter its seed lies in), so that the four
  // work apart; what lies beyond waits on its second stack, which it walks once its quarter is
  // done. By then another worker has mostly claimed those pixels, and their claims fail at a
  // glance.
  struct Seed {
    int32_t x, y, dir, pl, pr;
  };
  std::vector<Seed> stack, later;
  std::vector<uint32_t>& edges = underlay_[k];
  const Word* px = reinterpret_cast<const Word*>(color32s.data());
  const bool opaqueFill = newValue.a == 255;
  auto load = [&](int x, int y) {
    return __atomic_load_n(px + (size_t(y) * width + x), __ATOMIC_RELAXED);
  };
  // A partly transparent pixel beside the filled area gets the fill colour under it later.
  auto edge = [&](int x, int y, uint32_t v) {
    const uint32_t a = v >> 24;  // Color32 is r, g, b, a in memory: alpha is the high byte
    if (opaqueFill && a > 0 && a < 255) edges.push_back(uint32_t(size_t(y) * width + x));
  };
  if (old_ == new_) return;  // nothing to recolour: every claim would fail
  const bool left = kSeedDx[k] < 0, below = kSeedDy[k] < 0;
  // The quarter: columns left of the tapped one or from it on, rows below it or from it on.
  bool ownQuarter = true;
  auto inQuarter = [&](int x, int y) {
    return !ownQuarter || ((x < gx) == left && (y < gy) == below);
  };
  // Seeds in row ny for the runs of the old colour over [from, to] (within [L, R]); pixels of
  // another colour there, diagonal corners included, are edge pixels.
  auto scan = [&](int ny, int from, int to, int L, int R, int dir, int y) {
    bool inRun = false;
    for (int cx = from; cx <= to; ++cx) {
      const uint32_t v = load(cx, ny);
      const bool isOld = v == old_ && cx >= L && cx <= R;
      if (isOld && !inRun) stack.push_back({cx, ny, dir, L, R});
      inRun = isOld;
      if (v != old_ && v != new_) edge(cx, ny, v);
    }
    (void)y;
  };
  stack.push_back({gx + kSeedDx[k], gy + kSeedDy[k], 0, 0, -1});
  for (;;) {
    if (stack.empty()) {
      if (later.empty()) break;
      ownQuarter = false;
      stack.swap(later);
    }
    const Seed s = stack.back();
    stack.pop_back();
    const int x = s.x, y = s.y;
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    if (!inQuarter(x, y)) {
      later.push_back(s);
      continue;
    }
    if (!ClaimPixel(size_t(y) * width + x)) continue;
    // The run of the row through (x, y), within the quarter while the worker keeps to it.
    const int lo = ownQuarter && !left ? gx : 0, hi = ownQuarter && left ? gx - 1 : width - 1;
    const int L = ClaimRun(y, x - 1, -1, lo), R = ClaimRun(y, x + 1, +1, hi);
    if (L > 0) {
      const uint32_t v = load(L - 1, y);
      if (L == lo && v == old_)  // the run goes on beyond the quarter
        later.push_back({L - 1, y, 0, 0, -1});
      else
        edge(L - 1, y, v);
    }
    if (R + 1 < width) {
      const uint32_t v = load(R + 1, y);
      if (R == hi && v == old_)
        later.push_back({R + 1, y, 0, 0, -1});
      else
        edge(R + 1, y, v);
    }
    const int from = L > 0 ? L - 1 : L, to = R + 1 < width ? R + 1 : R;
    // Onward first (pushed last): the row beyond, away from where the run was found; for a
    // seed, the row toward the worker's side. Then the row it was found from, only beyond the
    // run it was found from.
    const int dir = s.dir != 0 ? s.dir : (below ? -1 : +1);
    const int back = y - dir, ahead = y + dir;
    if (back >= 0 && back < height) {
      if (s.dir == 0) {
        scan(back, from, to, L, R, -dir, y);
      } else {
        if (from < s.pl) scan(back, from, std::min(to, s.pl - 1), L, R, -dir, y);
        if (to > s.pr) scan(back, std::max(from, s.pr + 1), to, L, R, -dir, y);
      }
    }
    if (ahead >= 0 && ahead < height) scan(ahead, from, to, L, R, dir, y);
  }
}

void FloodFill::WaitForClaims() {
  int n = claimsDone_.load(std::memory_order_acquire);
  while (n < kWorkers) {
    claimsDone_.wait(n, std::memory_order_acquire);
    n = claimsDone_.load(std::memory_order_acquire);
  }
}

// After every claim: the edge pixels become themselves drawn over the fill colour, so the
// outline's antialiasing blends into the fill instead of into the paper. A pixel listed by two
// workers is blended once: the exchange only succeeds from its unblended value.
void FloodFill::Underlay(int k) {
  Word* px = reinterpret_cast<Word*>(color32s.data());
  for (uint32_t i : underlay_[k]) {
    uint32_t v = __atomic_load_n(px + i, __ATOMIC_RELAXED);
    const uint32_t a = v >> 24;
    if (a == 0 || a == 255) continue;
    __atomic_compare_exchange_n(px + i, &v, ToWord(Over(ToColor(v), newValue)), false,
                                __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  }
}

void FloodFill::Worker(int k) {
  Claims(k);
  claimsDone_.fetch_add(1, std::memory_order_acq_rel);
  claimsDone_.notify_all();
  WaitForClaims();
  Underlay(k);
  tEnd_[k].store(true, std::memory_order_release);
}

}  // namespace pomelu::fill
