// The per-frame palette; see palette_quantiser.h.
#include "gif/palette_quantiser.h"

#include <algorithm>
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
  size_t slot = size_t((key * 2654435761u) ^ (key >> 13)) & mask_;
  while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask_;
  return slot;
}

void PaletteQuantiser::ClearTable(size_t slots) {
  if (keys_.size() != slots) {
    keys_.assign(slots, 0);
    ids_.assign(slots, 0);
  } else {
    std::fill(keys_.begin(), keys_.end(), 0u);
  }
  mask_ = slots - 1;
}

uint32_t PaletteQuantiser::IdOf(uint32_t key) {
  size_t slot = SlotOf(key);
  if (keys_[slot] == key) return ids_[slot];
  if ((colours_.size() + 1) * 2 > keys_.size()) {
    // Half full: twice the slots, every colour counted so far moved over.
    ClearTable(keys_.size() * 2);
    for (size_t i = 0; i < colours_.size(); ++i) {
      const size_t s = SlotOf(kPresent | colours_[i]);
      keys_[s] = kPresent | colours_[i];
      ids_[s] = uint32_t(i);
    }
    slot = SlotOf(key);
  }
  keys_[slot] = key;
  ids_[slot] = uint32_t(colours_.size());
  colours_.push_back(key & 0xffffff);
  weights_.push_back(0);
  return ids_[slot];
}

void PaletteQuantiser::Count(std::span<const engine::Color32> pixels, int width) {
  ClearTable(keys_.empty() ? kFirstSlots : keys_.size());
  colours_.clear();
  weights_.clear();
  runIds_.clear();
  runLengths_.clear();
  rowRuns_.clear();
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
      const uint32_t id = IdOf(KeyOf(p[i]));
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
  // Colours are taken cell by cell (cubes of 32 x 32 x 32 values). For a cell, an entry can be the
  // nearest to one of its points only if it is no further from the cell than some entry is from
  // the cell's furthest point: those few entries are all a colour of the cell is compared with.
  constexpr int kCellBits = 5, kSide = 1 << (8 - kCellBits), kCells = kSide * kSide * kSide;
  auto cellOf = [&](uint32_t c) {
    return int((c >> (16 + kCellBits)) * kSide * kSide +
               (c >> (8 + kCellBits) & (kSide - 1)) * kSide + (c >> kCellBits & (kSide - 1)));
  };
  cellStart_.assign(kCells + 1, 0);
  for (size_t j = 0; j < n; ++j) ++cellStart_[size_t(cellOf(colours_[ids[j]])) + 1];
  for (int c = 0; c < kCells; ++c) cellStart_[size_t(c) + 1] += cellStart_[size_t(c)];
  byCell_.resize(n);
  {
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t j = 0; j < n; ++j) byCell_[fill[size_t(cellOf(colours_[ids[j]]))]++] = uint32_t(j);
  }
  std::vector<int> candidates;
  for (int cell = 0; cell < kCells; ++cell) {
    const uint32_t first = cellStart_[size_t(cell)], last = cellStart_[size_t(cell) + 1];
    if (first == last) continue;
    const int lo[3] = {(cell / (kSide * kSide)) << kCellBits, (cell / kSide % kSide) << kCellBits,
                       (cell % kSide) << kCellBits};
    const int span = (1 << kCellBits) - 1;
    int nearestFar = INT_MAX;
    std::array<int, kColours> near{};
    for (int e = 0; e < size_; ++e) {
      int dn = 0, df = 0;
      for (int k = 0; k < 3; ++k) {
        const int v = map_[3 * size_t(e) + size_t(k)];
        const int below = lo[k] - v, above = v - (lo[k] + span);
        const int d = std::max({0, below, above});
        const int f = std::max(std::abs(v - lo[k]), std::abs(v - lo[k] - span));
        dn += d * d, df += f * f;
      }
      near[size_t(e)] = dn;
      nearestFar = std::min(nearestFar, df);
    }
    candidates.clear();
    for (int e = 0; e < size_; ++e)
      if (near[size_t(e)] <= nearestFar) candidates.push_back(e);
    for (uint32_t k = first; k < last; ++k) {
      const uint32_t j = byCell_[k];
      const uint32_t c = colours_[ids[j]];
      const int r = R(c), g = G(c), b = B(c);
      int best = INT_MAX, bestEntry = candidates[0];
      for (int e : candidates) {
        const int dr = map_[3 * size_t(e)] - r, dg = map_[3 * size_t(e) + 1] - g,
                  db = map_[3 * size_t(e) + 2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, bestEntry = e;
      }
      out[j] = bestEntry;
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
  if (keys_[slot] == key) return index_[ids_[slot]];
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
