// The per-frame palette; see palette_quantiser.h.
#include "gif/palette_quantiser.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace gif {

namespace {

constexpr uint32_t kPresent = 0x1000000u;  // marks a used slot: a key is never 0
constexpr size_t kFirstSlots = size_t{1} << 16;
// Above this many distinct colours (the densest drawings, a photograph on a page) the palette is
// learnt from this many of the most used; every colour still gets its nearest entry at the end.
constexpr size_t kLearnColours = size_t{1} << 14;

inline uint32_t KeyOf(engine::Color32 c) {
  return kPresent | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}
inline uint32_t RgbBits(const engine::Color32* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v & 0x00ffffffu;  // r, g, b of the packed pixel; alpha is not looked at
}
inline int R(uint32_t rgb) {
  return int(rgb >> 16 & 255);
}
inline int G(uint32_t rgb) {
  return int(rgb >> 8 & 255);
}
inline int B(uint32_t rgb) {
  return int(rgb & 255);
}

// The weighted sums of a group of colours, and its squared error about its mean.
struct Sums {
  double w = 0, s[3] = {0, 0, 0}, ss = 0;
  void Add(uint32_t c, double weight) {
    const double v[3] = {double(R(c)), double(G(c)), double(B(c))};
    w += weight;
    for (int k = 0; k < 3; ++k) s[k] += weight * v[k];
    ss += weight * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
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

uint32_t PaletteQuantiser::IdOf(uint32_t key) {
  size_t slot = SlotOf(key);
  if (uint32_t(table_[slot]) == key) return uint32_t(table_[slot] >> 32);
  if ((colours_.size() + 1) * 2 > table_.size()) {
    // Half full: twice the slots, every colour counted so far moved over.
    ClearTable(table_.size() * 2);
    for (size_t i = 0; i < colours_.size(); ++i) {
      const size_t s = SlotOf(kPresent | colours_[i]);
      table_[s] = uint64_t(i) << 32 | (kPresent | colours_[i]);
    }
    slot = SlotOf(key);
  }
  const uint32_t id = uint32_t(colours_.size());
  table_[slot] = uint64_t(id) << 32 | key;
  colours_.push_back(key & 0xffffff);
  weights_.push_back(0);
  return id;
}

void PaletteQuantiser::Count(std::span<const engine::Color32> pixels, int width) {
  ClearTable(table_.empty() ? kFirstSlots : table_.size());
  colours_.clear();
  weights_.clear();
  runIds_.clear();
  runLengths_.clear();
  rowRuns_.clear();
  recent_.fill(0);
  const size_t w = width > 0 ? size_t(width) : 0;
  const size_t rows = w ? pixels.size() / w : 0;
  for (size_t y = 0; y < rows; ++y) {
    rowRuns_.push_back(runIds_.size());
    const engine::Color32* p = pixels.data() + y * w;
    // Neighbouring pixels are mostly the same colour (paper, the inside of a stroke): a stretch
    // of one colour costs one lookup.
    for (size_t i = 0; i < w;) {
      const uint32_t rgb = RgbBits(p + i);
      size_t j = i + 1;
      while (j < w && RgbBits(p + j) == rgb) ++j;
      // The colours met lately answer from a small table that stays in the cache.
      const uint32_t key = KeyOf(p[i]);
      uint64_t& recent = recent_[(key * 2654435761u) >> (32 - kRecentBits)];
      uint32_t id;
      if (uint32_t(recent) == key) {
        id = uint32_t(recent >> 32);
      } else {
        id = IdOf(key);
        recent = uint64_t(id) << 32 | key;
      }
      weights_[id] += uint32_t(j - i);
      runIds_.push_back(id);
      runLengths_.push_back(uint32_t(j - i));
      i = j;
    }
  }
  rowRuns_.push_back(runIds_.size());
}

void PaletteQuantiser::SortForSearch() {
  sorted_.resize(size_t(size_));
  for (int i = 0; i < size_; ++i)
    sorted_[size_t(i)] = {map_[3 * i], map_[3 * i + 1], map_[3 * i + 2], i};
  std::sort(sorted_.begin(), sorted_.end(),
            [](const auto& a, const auto& b) { return a[1] < b[1]; });
}

namespace {

// The nearest entry of `sorted` (r, g, b, entry; by green) to (r, g, b) in squared distance, no
// further than `best`, which `bestEntry` is at: outward from the entries of the nearest green,
// both ways, until the green difference alone is no nearer than the best found.
int NearestIn(const std::vector<std::array<int, 4>>& sorted, int r, int g, int b, int best,
              int bestEntry) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), g,
                                   [](const auto& e, int v) { return e[1] < v; });
  const int n = int(sorted.size());
  int up = int(at - sorted.begin()), down = up - 1;
  while (up < n || down >= 0) {
    if (up < n) {
      const auto& e = sorted[size_t(up)];
      const int dg = e[1] - g;
      if (dg * dg >= best) {
        up = n;
      } else {
        const int dr = e[0] - r, db = e[2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, bestEntry = e[3];
        ++up;
      }
    }
    if (down >= 0) {
      const auto& e = sorted[size_t(down)];
      const int dg = g - e[1];
      if (dg * dg >= best) {
        down = -1;
      } else {
        const int dr = e[0] - r, db = e[2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, bestEntry = e[3];
        --down;
      }
    }
  }
  return bestEntry;
}

}  // namespace

void PaletteQuantiser::AssignByCells(const uint32_t* ids, size_t n, int* out) {
  // Colours are taken cell by cell, cubes of 32 values a side, and within a cell by its cubes of
  // 8. An entry can be the nearest to a point of a cube only if it is no further from the cube
  // than some entry is from the cube's furthest point: a cell's few such entries are found among
  // all, a small cube's among the cell's, and a colour is compared with its small cube's alone.
  constexpr int kSub = 4;    // small cubes a side of a cell
  constexpr int kFine = 32;  // small cubes a side of the whole
  constexpr int kFineCells = kFine * kFine * kFine;
  // A small cube's number: its cell's, then its place in the cell, so a cell's are together.
  auto fineOf = [](uint32_t c) {
    const int r = int(c >> 19 & 31), g = int(c >> 11 & 31), b = int(c >> 3 & 31);
    const int cell = (r / kSub) * 64 + (g / kSub) * 8 + (b / kSub);
    return cell * 64 + (r % kSub) * 16 + (g % kSub) * 4 + (b % kSub);
  };
  cellStart_.assign(kFineCells + 1, 0);
  for (size_t j = 0; j < n; ++j) ++cellStart_[size_t(fineOf(colours_[ids[j]])) + 1];
  for (int c = 0; c < kFineCells; ++c) cellStart_[size_t(c) + 1] += cellStart_[size_t(c)];
  byCell_.resize(n);
  {
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t j = 0; j < n; ++j) byCell_[fill[size_t(fineOf(colours_[ids[j]]))]++] = uint32_t(j);
  }
  // The entries among `from` that may be nearest to a point of the cube at lo, `side` wide.
  auto narrow = [&](const int lo[3], int side, const std::vector<int>& from, std::vector<int>& to) {
    int nearestFar = INT_MAX;
    near_.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
      const size_t e = size_t(from[i]);
      int dn = 0, df = 0;
      for (int k = 0; k < 3; ++k) {
        const int v = map_[3 * e + size_t(k)];
        const int d = std::max({0, lo[k] - v, v - (lo[k] + side - 1)});
        const int f = std::max(std::abs(v - lo[k]), std::abs(v - (lo[k] + side - 1)));
        dn += d * d, df += f * f;
      }
      near_[i] = dn;
      nearestFar = std::min(nearestFar, df);
    }
    to.clear();
    for (size_t i = 0; i < from.size(); ++i)
      if (near_[i] <= nearestFar) to.push_back(from[i]);
  };
  std::vector<int> all(static_cast<size_t>(size_)), inCell, inCube;
  for (int e = 0; e < size_; ++e) all[size_t(e)] = e;
  for (int cell = 0; cell < 512; ++cell) {
    const uint32_t first = cellStart_[size_t(cell) * 64], last = cellStart_[size_t(cell) * 64 + 64];
    if (first == last) continue;
    const int cellLo[3] = {(cell / 64) * 32, (cell / 8 % 8) * 32, (cell % 8) * 32};
    narrow(cellLo, 32, all, inCell);
    for (int sub = 0; sub < 64; ++sub) {
      const uint32_t a = cellStart_[size_t(cell) * 64 + size_t(sub)],
                     z = cellStart_[size_t(cell) * 64 + size_t(sub) + 1];
      if (a == z) continue;
      const int lo[3] = {cellLo[0] + (sub / 16) * 8, cellLo[1] + (sub / 4 % 4) * 8,
                         cellLo[2] + (sub % 4) * 8};
      narrow(lo, 8, inCell, inCube);
      for (uint32_t k = a; k < z; ++k) {
        const uint32_t j = byCell_[k];
        const uint32_t c = colours_[ids[j]];
        const int r = R(c), g = G(c), b = B(c);
        int best = INT_MAX, bestEntry = inCube[0];
        for (int e : inCube) {
          const int dr = map_[3 * size_t(e)] - r, dg = map_[3 * size_t(e) + 1] - g,
                    db = map_[3 * size_t(e) + 2] - b;
          const int d = dr * dr + dg * dg + db * db;
          if (d < best) best = d, bestEntry = e;
        }
        out[j] = bestEntry;
      }
    }
  }
}

int PaletteQuantiser::Nearest(int r, int g, int b) const {
  return NearestIn(sorted_, r, g, b, INT_MAX, 0);
}

void PaletteQuantiser::Split() {
  // Groups are stretches of learn_. A split takes the group's channel of the widest range, sums
  // its colours by their value in that channel, cuts between two values where the two halves'
  // squared errors add up least, and partitions the stretch there.
  struct Group {
    size_t lo, hi;
    Sums sums;
  };
  std::vector<Group> groups;
  Sums all;
  for (uint32_t i : learn_) all.Add(colours_[i], weights_[i]);
  groups.push_back({0, learn_.size(), all});
  std::array<Sums, 256> byValue;
  while (int(groups.size()) < kColours) {
    size_t pick = groups.size();
    double worst = 0;
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g].hi - groups[g].lo > 1 && groups[g].sums.Error() > worst)
        worst = groups[g].sums.Error(), pick = g;
    if (pick == groups.size()) break;  // every group is one colour
    Group& grp = groups[pick];
    uint32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t j = grp.lo; j < grp.hi; ++j) {
      const uint32_t c = colours_[learn_[j]];
      const uint32_t v[3] = {c >> 16 & 255, c >> 8 & 255, c & 255};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    const int shift = 16 - 8 * axis;
    if (hi[axis] == lo[axis]) {
      // Distinct colours differ somewhere: a group of two or more has a spread channel.
      break;
    }
    for (uint32_t v = lo[axis]; v <= hi[axis]; ++v) byValue[v] = Sums{};
    for (size_t j = grp.lo; j < grp.hi; ++j) {
      const uint32_t c = colours_[learn_[j]];
      byValue[c >> shift & 255].Add(c, weights_[learn_[j]]);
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
                                    [&](uint32_t i) { return (colours_[i] >> shift & 255) < cut; });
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
  std::vector<double> sum(4 * kColours);
  std::vector<std::pair<double, size_t>> worst;
  std::vector<int> unused;
  auto distance = [&](uint32_t c, int e) {
    const int dr = map_[3 * e] - R(c), dg = map_[3 * e + 1] - G(c), db = map_[3 * e + 2] - B(c);
    return dr * dr + dg * dg + db * db;
  };
  for (int round = 0;; ++round) {
    // Each colour to its nearest entry.
    nextChoice_.resize(learn_.size());
    AssignByCells(learn_.data(), learn_.size(), nextChoice_.data());
    size_t changed = 0;
    for (size_t j = 0; j < learn_.size(); ++j) changed += nextChoice_[j] != choice_[j];
    choice_.swap(nextChoice_);
    if (changed == 0 || round + 1 >= rounds) break;
    // Each entry to the weighted mean of the colours that chose it.
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t j = 0; j < learn_.size(); ++j) {
      const uint32_t c = colours_[learn_[j]];
      const double w = weights_[learn_[j]];
      double* s = &sum[4 * size_t(choice_[j])];
      s[0] += w * R(c), s[1] += w * G(c), s[2] += w * B(c), s[3] += w;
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
    // An entry nobody chose takes one of the colours that cost most where they are now.
    worst.clear();
    for (size_t j = 0; j < learn_.size(); ++j) {
      const uint32_t c = colours_[learn_[j]];
      const double cost = double(weights_[learn_[j]]) * distance(c, choice_[j]);
      if (cost > 0) worst.push_back({cost, j});
    }
    const size_t take = std::min(unused.size(), worst.size());
    std::partial_sort(worst.begin(), worst.begin() + std::ptrdiff_t(take), worst.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t u = 0; u < take; ++u) {
      const uint32_t c = colours_[learn_[worst[u].second]];
      const size_t e = size_t(unused[u]);
      map_[3 * e] = uint8_t(R(c)), map_[3 * e + 1] = uint8_t(G(c)), map_[3 * e + 2] = uint8_t(B(c));
      choice_[worst[u].second] = int(e);
    }
  }
}

void PaletteQuantiser::Build(std::span<const engine::Color32> pixels, int width, int rounds) {
  Count(pixels, width);
  map_.fill(0);
  const size_t n = colours_.size();
  index_.resize(n);
  if (n <= size_t(kColours)) {
    // Few enough to keep every colour exactly.
    size_ = int(n);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = colours_[i];
      map_[3 * i] = uint8_t(R(c)), map_[3 * i + 1] = uint8_t(G(c)), map_[3 * i + 2] = uint8_t(B(c));
      index_[i] = uint8_t(i);
    }
    SortForSearch();
    return;
  }
  // Very many colours: the palette is learnt from the most used of them, which hold nearly all
  // the pixels (a subsample by position could miss a whole pen colour).
  learn_.resize(n);
  for (size_t i = 0; i < n; ++i) learn_[i] = uint32_t(i);
  const bool all = n <= kLearnColours;
  if (!all) {
    std::nth_element(learn_.begin(), learn_.begin() + std::ptrdiff_t(kLearnColours), learn_.end(),
                     [&](uint32_t a, uint32_t b) { return weights_[a] > weights_[b]; });
    learn_.resize(kLearnColours);
  }
  Split();
  Refine(rounds);
  SortForSearch();
  if (all) {
    for (size_t j = 0; j < learn_.size(); ++j) index_[learn_[j]] = uint8_t(choice_[j]);
  } else {
    std::vector<uint32_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = uint32_t(i);
    nextChoice_.resize(n);
    AssignByCells(all.data(), n, nextChoice_.data());
    for (size_t i = 0; i < n; ++i) index_[i] = uint8_t(nextChoice_[i]);
  }
}

void PaletteQuantiser::MapRow(int row, uint8_t* out) const {
  for (size_t k = rowRuns_[size_t(row)]; k < rowRuns_[size_t(row) + 1]; ++k) {
    std::memset(out, index_[runIds_[k]], runLengths_[k]);
    out += runLengths_[k];
  }
}

uint8_t PaletteQuantiser::IndexOf(engine::Color32 c) const {
  const uint32_t key = KeyOf(c);
  const size_t slot = SlotOf(key);
  if (uint32_t(table_[slot]) == key) return index_[table_[slot] >> 32];
  return uint8_t(Nearest(c.r, c.g, c.b));
}

void PaletteQuantiser::Map(const engine::Color32* px, size_t n, uint8_t* out) const {
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = KeyOf(px[i]);
    if (key != last) {
      last = key;
      lastIndex = IndexOf(px[i]);
    }
    out[i] = lastIndex;
  }
}

}  // namespace gif
