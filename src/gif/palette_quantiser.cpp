// The per-frame palette; see palette_quantiser.h.
#include "gif/palette_quantiser.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/palette_cells.h"

namespace gif {

using palette::B;
using palette::CellCorner;
using palette::CellOf;
using palette::Entries;
using palette::ForEachCell;
using palette::G;
using palette::kCells;
using palette::NearestAmong;
using palette::R;
using palette::SortByCube;

namespace {

constexpr uint32_t kPresent = 0x1000000u;  // marks a used slot: a key is never 0
constexpr size_t kFirstSlots = size_t{1} << 11;
// Stretches of many colours (a photograph on a page) fill the exact table no further: past this
// many, their colours are counted in the cells like lone pixels.
constexpr size_t kExactLimit = 4096;
// The exact colour number of a stretch of lone pixels.
constexpr uint16_t kLoneRun = uint16_t(kExactLimit);
// Stretches longer than a row of the largest GIF are cut.
constexpr size_t kLongestRun = 65535;
// Above this many points (a photograph's cells) the palette is learnt from this many of the
// heaviest; every pixel still gets its nearest entry.
constexpr size_t kLearnPoints = size_t{1} << 14;

inline uint32_t RgbOf(engine::Color32 c) {
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}
// r, g, b of the packed pixel, for comparing neighbours; alpha is not looked at.
constexpr uint32_t RgbMask() {
  return std::endian::native == std::endian::little ? 0x00ffffffu : 0xffffff00u;
}
inline uint32_t PackedRgb(const engine::Color32* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v & RgbMask();
}

// The weighted sums of a group of colours, and its squared error about its mean.
struct Sums {
  double w = 0, s[3] = {0, 0, 0}, ss = 0;
  template <typename P>
  void Add(const P& p) {
    w += p.weight;
    for (int k = 0; k < 3; ++k) s[k] += p.sum[k];
    ss += p.squares;
  }
  double Error() const { return w > 0 ? ss - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / w : 0; }
};

}  // namespace

size_t PaletteQuantiser::SlotOf(uint32_t key) const {
  // The high bits of the product: every channel moves them.
  size_t slot = size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  for (;;) {
    const uint32_t k = uint32_t(table_[slot]);
    if (k == key || k == 0) return slot;
    slot = (slot + 1) & mask_;
  }
}

void PaletteQuantiser::ClearTable(size_t slots) {
  if (table_.size() != slots)
    table_.assign(slots, 0);
  else
    std::fill(table_.begin(), table_.end(), uint64_t{0});
  mask_ = slots - 1;
  shift_ = 64 - std::countr_zero(slots);
}

int64_t PaletteQuantiser::ExactId(uint32_t key) {
  size_t slot = SlotOf(key);
  if (uint32_t(table_[slot]) == key) return int64_t(table_[slot] >> 32);
  if (exact_.size() >= kExactLimit) return -1;
  if ((exact_.size() + 1) * 2 > table_.size()) {
    // Half full: twice the slots, every colour counted so far moved over.
    ClearTable(table_.size() * 2);
    for (size_t i = 0; i < exact_.size(); ++i) {
      const size_t s = SlotOf(kPresent | exact_[i]);
      table_[s] = uint64_t(i) << 32 | (kPresent | exact_[i]);
    }
    slot = SlotOf(key);
  }
  const uint32_t id = uint32_t(exact_.size());
  table_[slot] = uint64_t(id) << 32 | key;
  exact_.push_back(key & 0xffffff);
  exactPixels_.push_back(0);
  return id;
}

size_t PaletteQuantiser::RunStarts(const engine::Color32* p, size_t w,
                                   std::vector<uint32_t>& starts) {
  // A pixel starts a stretch when its colour differs from the one before it, or the stretch
  // reached the longest a stretch may be. Found a block of 64 pixels at a time as a mask, so
  // that a stretch costs no mispredicted branch of its own.
  starts.resize(w + 1);
  size_t n = 0;
  starts[n++] = 0;
  size_t i = 1;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(int(RgbMask()));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 64 <= w; i += 64) {
    uint64_t m = 0;
    for (int k = 0; k < 64; k += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + size_t(k)));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + size_t(k) - 1));
      const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(a, b), rgb), zero);
      m |= uint64_t(~_mm_movemask_ps(_mm_castsi128_ps(same)) & 15) << k;
    }
    for (; m; m &= m - 1) starts[n++] = uint32_t(i + size_t(std::countr_zero(m)));
  }
#endif
  for (; i < w; ++i)
    if (PackedRgb(p + i) != PackedRgb(p + i - 1)) starts[n++] = uint32_t(i);
  starts[n] = uint32_t(w);
  if (w > kLongestRun) {
    // Rows wider than a GIF's: long stretches are cut.
    std::vector<uint32_t> cut;
    for (size_t r = 0; r < n; ++r)
      for (size_t at = starts[r]; at < starts[r + 1]; at += kLongestRun)
        cut.push_back(uint32_t(at));
    cut.push_back(uint32_t(w));
    starts.swap(cut);
    n = starts.size() - 1;
  }
  return n;
}

void PaletteQuantiser::CountRow(const engine::Color32* p, size_t runs) {
  // The stretches are parted without a branch, lone pixels to lone_ and the others to exactAt_,
  // and only then are the others looked up: lone and exact stretches alternate at random, and a
  // branch between them would be mispredicted at every third stretch or so.
  const size_t first = runIds_.size(), lone = lone_.size();
  runIds_.resize(first + runs, kLoneRun);
  runLengths_.resize(first + runs);
  lone_.resize(lone + runs);
  exactAt_.resize(runs);
  size_t nLone = lone, nExact = 0;
  for (size_t r = 0; r < runs; ++r) {
    const uint32_t len = starts_[r + 1] - starts_[r];
    runLengths_[first + r] = uint16_t(len);
    lone_[nLone] = {uint32_t(first + r), RgbOf(p[starts_[r]]), 0};
    exactAt_[nExact] = uint32_t(r);
    nLone += len == 1;
    nExact += len != 1;
  }
  lone_.resize(nLone);
  for (size_t k = 0; k < nExact; ++k) {
    const size_t r = exactAt_[k];
    const uint32_t rgb = RgbOf(p[starts_[r]]), len = runLengths_[first + r];
    const int64_t id = RecentId(kPresent | rgb);
    if (id >= 0) {
      exactPixels_[size_t(id)] += len;
      runIds_[first + r] = uint16_t(id);
    } else {
      lone_.push_back({uint32_t(first + r), rgb, 0});  // the exact table is full
    }
  }
}

int64_t PaletteQuantiser::RecentId(uint32_t key) {
  // The colours met lately answer from a small table that stays in the cache.
  uint64_t& recent = recent_[(key * 2654435761u) >> (32 - kRecentBits)];
  if (uint32_t(recent) == key) return int64_t(recent >> 32);
  const int64_t id = ExactId(key);
  if (id >= 0) recent = uint64_t(id) << 32 | key;
  return id;
}

void PaletteQuantiser::Count(std::span<const engine::Color32> pixels, int width) {
  ClearTable(kFirstSlots);
  exact_.clear();
  exactPixels_.clear();
  if (cellNumber_.empty()) cellNumber_.assign(kCells, 0);
  for (const Cell& c : cells_) cellNumber_[c.place] = 0;
  cells_.clear();
  runIds_.clear();
  runLengths_.clear();
  rowRuns_.clear();
  lone_.clear();
  recent_.fill(0);
  // Lone pixels are counted exactly too until the picture has shown more colours than a palette
  // holds.
  bool lone = false;
  const size_t w = width > 0 ? size_t(width) : 0;
  const size_t rows = w ? pixels.size() / w : 0;
  for (size_t y = 0; y < rows; ++y) {
    rowRuns_.push_back(runIds_.size());
    const engine::Color32* p = pixels.data() + y * w;
    const size_t runs = RunStarts(p, w, starts_);
    if (lone) {
      CountRow(p, runs);
      continue;
    }
    for (size_t r = 0; r < runs; ++r) {
      const size_t i = starts_[r];
      const uint32_t len = uint32_t(starts_[r + 1] - i);
      const uint32_t rgb = RgbOf(p[i]);
      if (len > 1 || !lone) {
        const int64_t id = RecentId(kPresent | rgb);
        if (id >= 0) {
          exactPixels_[size_t(id)] += len;
          runIds_.push_back(uint16_t(id));
          runLengths_.push_back(uint16_t(len));
          if (exact_.size() > size_t(kColours)) lone = true;
          continue;
        }
      }
      lone_.push_back({uint32_t(runIds_.size()), rgb, 0});
      runIds_.push_back(kLoneRun);
      runLengths_.push_back(uint16_t(len));
    }
  }
  rowRuns_.push_back(runIds_.size());
  // The lone pixels into their cells, in a loop of their own: its lookups overlap, where between
  // the stretches' branches they would wait one for the other.
  for (Lone& l : lone_) {
    const uint32_t rgb = l.rgb, len = runLengths_[l.run];
    uint32_t& number = cellNumber_[CellOf(rgb)];
    if (number == 0) {
      cells_.push_back({CellOf(rgb), 0, {0, 0, 0}, 0});
      number = uint32_t(cells_.size());
    }
    Cell& cell = cells_[number - 1];
    cell.pixels += len;
    cell.sum[0] += uint64_t(R(rgb)) * len;
    cell.sum[1] += uint64_t(G(rgb)) * len;
    cell.sum[2] += uint64_t(B(rgb)) * len;
    cell.squares += uint64_t(R(rgb) * R(rgb) + G(rgb) * G(rgb) + B(rgb) * B(rgb)) * len;
    l.cell = number - 1;
  }
}

void PaletteQuantiser::GatherPoints() {
  points_.clear();
  for (size_t i = 0; i < exact_.size(); ++i) {
    const double w = double(exactPixels_[i]);
    const uint32_t c = exact_[i];
    points_.push_back({c,
                       w,
                       {w * R(c), w * G(c), w * B(c)},
                       w * double(R(c) * R(c) + G(c) * G(c) + B(c) * B(c))});
  }
  for (const Cell& cell : cells_) {
    const double w = double(cell.pixels);
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k)
      rgb = rgb << 8 | uint32_t(std::clamp(std::lround(double(cell.sum[k]) / w), 0l, 255l));
    points_.push_back({rgb,
                       w,
                       {double(cell.sum[0]), double(cell.sum[1]), double(cell.sum[2])},
                       double(cell.squares)});
  }
  learn_.resize(points_.size());
  for (size_t i = 0; i < learn_.size(); ++i) learn_[i] = uint32_t(i);
  if (learn_.size() > kLearnPoints) {
    // The heaviest points hold nearly all the pixels (a subsample by position could miss a
    // whole pen colour).
    std::nth_element(learn_.begin(), learn_.begin() + std::ptrdiff_t(kLearnPoints), learn_.end(),
                     [&](uint32_t a, uint32_t b) { return points_[a].weight > points_[b].weight; });
    learn_.resize(kLearnPoints);
  }
}

void PaletteQuantiser::AssignByCells(std::span<const uint32_t> rgb, bool sorted, int* out) {
  if (!sorted) SortByCube(rgb, order_, scratch_);
  ForEachCell<false>(rgb, order_, map_, size_, [&](uint32_t j, const Entries& in) {
    out[j] = NearestAmong(in, R(rgb[j]), G(rgb[j]), B(rgb[j]));
  });
}

void PaletteQuantiser::Split() {
  // Groups are stretches of learn_. A split takes the group's channel of the widest range, sums
  // its points by their value in that channel, cuts between two values where the two halves'
  // squared errors add up least, and partitions the stretch there.
  struct Group {
    size_t lo, hi;
    Sums sums;
    bool whole = false;  // its points are all of one colour
  };
  auto rgbOf = [&](uint32_t i) { return points_[i].rgb; };
  std::vector<Group> groups;
  Sums all;
  for (uint32_t i : learn_) all.Add(points_[i]);
  groups.push_back({0, learn_.size(), all});
  std::array<Sums, 256> byValue;
  while (int(groups.size()) < kColours) {
    size_t pick = groups.size();
    double worst = 0;
    for (size_t g = 0; g < groups.size(); ++g)
      if (!groups[g].whole && groups[g].hi - groups[g].lo > 1 && groups[g].sums.Error() > worst)
        worst = groups[g].sums.Error(), pick = g;
    if (pick == groups.size()) break;  // every group is one colour
    Group& grp = groups[pick];
    uint32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t j = grp.lo; j < grp.hi; ++j) {
      const uint32_t c = rgbOf(learn_[j]);
      const uint32_t v[3] = {c >> 16 & 255, c >> 8 & 255, c & 255};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    const int shift = 16 - 8 * axis;
    if (hi[axis] == lo[axis]) {
      // Points of one colour (an exact colour and a cell's mean on it) stay together.
      grp.whole = true;
      continue;
    }
    for (uint32_t v = lo[axis]; v <= hi[axis]; ++v) byValue[v] = Sums{};
    for (size_t j = grp.lo; j < grp.hi; ++j) {
      const uint32_t c = rgbOf(learn_[j]);
      byValue[c >> shift & 255].Add(points_[learn_[j]]);
    }
    // The lower half is the values lo … cut - 1.
    Sums left, bestLeft;
    uint32_t cut = hi[axis];
    double best = -1;
    for (uint32_t v = lo[axis]; v < hi[axis]; ++v) {
      const Sums& s = byValue[v];
      left.w += s.w, left.ss += s.ss;
      for (int k = 0; k < 3; ++k) left.s[k] += s.s[k];
      if (byValue[v + 1].w == 0 && v + 1 < hi[axis]) continue;  // cut just below a used value
      Sums right;
      right.w = grp.sums.w - left.w;
      for (int k = 0; k < 3; ++k) right.s[k] = grp.sums.s[k] - left.s[k];
      right.ss = grp.sums.ss - left.ss;
      const double e = left.Error() + right.Error();
      if (best < 0 || e < best) best = e, cut = v + 1, bestLeft = left;
    }
    const auto mid = std::partition(learn_.begin() + std::ptrdiff_t(grp.lo),
                                    learn_.begin() + std::ptrdiff_t(grp.hi),
                                    [&](uint32_t i) { return (rgbOf(i) >> shift & 255) < cut; });
    const size_t m = size_t(mid - learn_.begin());
    Group upper{m, grp.hi, {}};
    upper.sums.w = grp.sums.w - bestLeft.w;
    for (int k = 0; k < 3; ++k) upper.sums.s[k] = grp.sums.s[k] - bestLeft.s[k];
    upper.sums.ss = grp.sums.ss - bestLeft.ss;
    grp.sums = bestLeft;
    grp.hi = m;
    groups.push_back(upper);
  }
  size_ = int(groups.size());
  choice_.assign(learn_.size(), 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    const Sums& s = groups[g].sums;
    for (int k = 0; k < 3; ++k)
      map_[3 * g + size_t(k)] = uint8_t(std::clamp(std::lround(s.s[k] / s.w), 0l, 255l));
    for (size_t j = groups[g].lo; j < groups[g].hi; ++j) choice_[j] = int(g);
  }
}

void PaletteQuantiser::Refine(int rounds) {
  learnRgb_.resize(learn_.size());
  for (size_t j = 0; j < learn_.size(); ++j) learnRgb_[j] = points_[learn_[j]].rgb;
  std::vector<double> sum(4 * kColours);
  std::vector<std::pair<double, size_t>> worst;
  std::vector<int> unused;
  auto distance = [&](uint32_t c, int e) {
    const int dr = map_[3 * e] - R(c), dg = map_[3 * e + 1] - G(c), db = map_[3 * e + 2] - B(c);
    return dr * dr + dg * dg + db * db;
  };
  for (int round = 0;; ++round) {
    // Each point to its nearest entry.
    nextChoice_.resize(learn_.size());
    AssignByCells(learnRgb_, round > 0, nextChoice_.data());
    size_t changed = 0;
    for (size_t j = 0; j < learn_.size(); ++j) changed += nextChoice_[j] != choice_[j];
    choice_.swap(nextChoice_);
    if (changed == 0 || round + 1 >= rounds) break;
    // Each entry to the mean of the pixels of the points that chose it.
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t j = 0; j < learn_.size(); ++j) {
      const Point& p = points_[learn_[j]];
      double* s = &sum[4 * size_t(choice_[j])];
      s[0] += p.sum[0], s[1] += p.sum[1], s[2] += p.sum[2], s[3] += p.weight;
    }
    unused.clear();
    for (int e = 0; e < size_; ++e) {
      const double* s = &sum[4 * size_t(e)];
      if (s[3] == 0) {
        unused.push_back(e);
        continue;
      }
      for (int k = 0; k < 3; ++k)
        map_[3 * size_t(e) + size_t(k)] = uint8_t(std::clamp(std::lround(s[k] / s[3]), 0l, 255l));
    }
    if (unused.empty()) continue;
    // An entry nobody chose takes one of the points that cost most where they are now.
    worst.clear();
    for (size_t j = 0; j < learn_.size(); ++j) {
      const double cost = points_[learn_[j]].weight * distance(learnRgb_[j], choice_[j]);
      if (cost > 0) worst.push_back({cost, j});
    }
    const size_t take = std::min(unused.size(), worst.size());
    std::partial_sort(worst.begin(), worst.begin() + std::ptrdiff_t(take), worst.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t u = 0; u < take; ++u) {
      const uint32_t c = learnRgb_[worst[u].second];
      const size_t e = size_t(unused[u]);
      map_[3 * e] = uint8_t(R(c)), map_[3 * e + 1] = uint8_t(G(c)), map_[3 * e + 2] = uint8_t(B(c));
      choice_[worst[u].second] = int(e);
    }
  }
}

void PaletteQuantiser::FindCellCandidates() {
  std::vector<uint32_t> corners(cells_.size());
  for (size_t i = 0; i < cells_.size(); ++i) corners[i] = CellCorner(cells_[i].place);
  cellCandidates_.assign(cells_.size(), 0);
  candidates_.clear();
  SortByCube(corners, order_, scratch_);
  ForEachCell<true>(corners, order_, map_, size_, [&](uint32_t j, const Entries& in) {
    // Colour and entry in one word, four at a time (the last repeated), so that the search of a
    // pixel's cell has no branch but the end of its fours.
    const uint32_t fours = uint32_t(in.n + 3) / 4;
    cellCandidates_[j] = uint32_t(candidates_.size()) << 8 | fours;
    for (int i = 0; i < int(4 * fours); ++i) {
      const int k = std::min(i, in.n - 1);
      const uint32_t e = uint32_t(in.e[k]);
      candidates_.push_back(uint32_t(map_[3 * e]) << 24 | uint32_t(map_[3 * e + 1]) << 16 |
                            uint32_t(map_[3 * e + 2]) << 8 | e);
    }
  });
}

void PaletteQuantiser::MapRuns() {
  runIndex_.resize(runIds_.size());
  exactIndex_.resize(size_t(kLoneRun) + 1);
  for (size_t k = 0; k < runIds_.size(); ++k) runIndex_[k] = exactIndex_[runIds_[k]];
  for (const Lone& lone : lone_) {
    // A lone pixel: the nearest of its cell's few entries (least distance, then least entry).
    const uint32_t at = cellCandidates_[lone.cell];
    const uint32_t* e = candidates_.data() + (at >> 8);
    const int r = R(lone.rgb), g = G(lone.rgb), b = B(lone.rgb);
    uint32_t best = UINT32_MAX;
    for (uint32_t i = 0; i < 4 * (at & 255); ++i) {
      const uint32_t c = e[i];
      const int dr = int(c >> 24) - r, dg = int(c >> 16 & 255) - g, db = int(c >> 8 & 255) - b;
      best = std::min(best, uint32_t(dr * dr + dg * dg + db * db) << 8 | (c & 255));
    }
    runIndex_[lone.run] = uint8_t(best & 255);
  }
}

void PaletteQuantiser::Build(std::span<const engine::Color32> pixels, int width, int rounds) {
  Count(pixels, width);
  map_.fill(0);
  const size_t n = exact_.size();
  exactIndex_.assign(n, 0);
  if (cells_.empty() && n <= size_t(kColours)) {
    // Few enough to keep every colour exactly.
    size_ = int(n);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = exact_[i];
      map_[3 * i] = uint8_t(R(c)), map_[3 * i + 1] = uint8_t(G(c)), map_[3 * i + 2] = uint8_t(B(c));
      exactIndex_[i] = uint8_t(i);
    }
    MapRuns();
    return;
  }
  GatherPoints();
  Split();
  Refine(rounds);
  nextChoice_.resize(n);
  AssignByCells(exact_, false, nextChoice_.data());
  for (size_t i = 0; i < n; ++i) exactIndex_[i] = uint8_t(nextChoice_[i]);
  FindCellCandidates();
  MapRuns();
}

void PaletteQuantiser::MapRow(int row, uint8_t* out) const {
  for (size_t k = rowRuns_[size_t(row)]; k < rowRuns_[size_t(row) + 1]; ++k) {
    std::memset(out, runIndex_[k], runLengths_[k]);
    out += runLengths_[k];
  }
}

uint8_t PaletteQuantiser::IndexOf(engine::Color32 c) const {
  int best = INT_MAX, bestEntry = 0;
  for (int e = 0; e < size_; ++e) {
    const int dr = map_[3 * size_t(e)] - c.r, dg = map_[3 * size_t(e) + 1] - c.g,
              db = map_[3 * size_t(e) + 2] - c.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, bestEntry = e;
  }
  return uint8_t(bestEntry);
}

}  // namespace gif
