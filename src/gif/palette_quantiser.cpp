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

namespace gif {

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
// The histogram of lone pixels: 5 bits a channel, cells 8 values wide.
constexpr int kCellBits = 5;
constexpr int kCellShift = 8 - kCellBits;
constexpr size_t kCells = size_t{1} << (3 * kCellBits);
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
inline int R(uint32_t rgb) {
  return int(rgb >> 16 & 255);
}
inline int G(uint32_t rgb) {
  return int(rgb >> 8 & 255);
}
inline int B(uint32_t rgb) {
  return int(rgb & 255);
}
inline uint32_t CellOf(uint32_t rgb) {
  return uint32_t(R(rgb) >> kCellShift) << (2 * kCellBits) |
         uint32_t(G(rgb) >> kCellShift) << kCellBits | uint32_t(B(rgb) >> kCellShift);
}
// The cell's lowest colour.
inline uint32_t CellCorner(uint32_t cell) {
  constexpr uint32_t m = (1u << kCellBits) - 1;
  return (cell >> (2 * kCellBits) & m) << (16 + kCellShift) |
         (cell >> kCellBits & m) << (8 + kCellShift) | (cell & m) << kCellShift;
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

// Palette entries, channel by channel (in entry order), for the searches below. The channels
// are floats (the distances, below 2^18, are exact) so that the searches run four entries a
// step; past n, up to the next four, they hold a far-off sentinel that no search takes.
struct Entries {
  int n = 0;
  alignas(16) float r[256], g[256], b[256];
  int e[256];
  void Pad() {
    for (int i = n; i < ((n + 3) & ~3); ++i) r[i] = g[i] = b[i] = 1e4f;
  }
};

// The entries of `from` that may be nearest to a colour of the cube at lo, `side` wide: an
// entry can be only if it is no further from the cube than some entry is from the cube's
// furthest corner.
void Narrow(const int lo[3], int side, const Entries& from, Entries& to) {
  alignas(16) float near[256];
  const float lr = float(lo[0]), lg = float(lo[1]), lb = float(lo[2]);
  const float hr = lr + float(side - 1), hg = lg + float(side - 1), hb = lb + float(side - 1);
  float nearestFar;
#if defined(__SSE2__)
  {
    const __m128 zero = _mm_setzero_ps();
    const __m128 l[3] = {_mm_set1_ps(lr), _mm_set1_ps(lg), _mm_set1_ps(lb)};
    const __m128 h[3] = {_mm_set1_ps(hr), _mm_set1_ps(hg), _mm_set1_ps(hb)};
    const float* ch[3] = {from.r, from.g, from.b};
    __m128 far = _mm_set1_ps(1e9f);
    for (int i = 0; i < from.n; i += 4) {
      __m128 dn = zero, df = zero;
      for (int k = 0; k < 3; ++k) {
        const __m128 v = _mm_load_ps(ch[k] + i);
        const __m128 below = _mm_sub_ps(l[k], v), above = _mm_sub_ps(v, h[k]);
        const __m128 d = _mm_max_ps(zero, _mm_max_ps(below, above));
        // The further face: max(v - lo, hi - v).
        const __m128 f = _mm_max_ps(_mm_sub_ps(v, l[k]), _mm_sub_ps(h[k], v));
        dn = _mm_add_ps(dn, _mm_mul_ps(d, d));
        df = _mm_add_ps(df, _mm_mul_ps(f, f));
      }
      _mm_store_ps(near + i, dn);
      far = _mm_min_ps(far, df);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, far);
    nearestFar = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  }
#else
  nearestFar = 1e9f;
  for (int i = 0; i < from.n; ++i) {
    const float v[3] = {from.r[i], from.g[i], from.b[i]}, l[3] = {lr, lg, lb}, h[3] = {hr, hg, hb};
    float dn = 0, df = 0;
    for (int k = 0; k < 3; ++k) {
      const float d = std::max(0.f, std::max(l[k] - v[k], v[k] - h[k]));
      const float f = std::max(v[k] - l[k], h[k] - v[k]);
      dn += d * d, df += f * f;
    }
    near[i] = dn;
    nearestFar = std::min(nearestFar, df);
  }
#endif
  int m = 0;
  for (int i = 0; i < from.n; ++i) {
    to.r[m] = from.r[i], to.g[m] = from.g[i], to.b[m] = from.b[i], to.e[m] = from.e[i];
    m += near[i] <= nearestFar;
  }
  to.n = m;
  to.Pad();
}

// The nearest of `among` to (r, g, b), the first of equally near ones.
int NearestAmong(const Entries& among, int r, int g, int b) {
  alignas(16) float d[256];
  float best;
#if defined(__SSE2__)
  {
    const __m128 c[3] = {_mm_set1_ps(float(r)), _mm_set1_ps(float(g)), _mm_set1_ps(float(b))};
    const float* ch[3] = {among.r, among.g, among.b};
    __m128 least = _mm_set1_ps(1e9f);
    for (int i = 0; i < among.n; i += 4) {
      __m128 sum = _mm_setzero_ps();
      for (int k = 0; k < 3; ++k) {
        const __m128 x = _mm_sub_ps(_mm_load_ps(ch[k] + i), c[k]);
        sum = _mm_add_ps(sum, _mm_mul_ps(x, x));
      }
      _mm_store_ps(d + i, sum);
      least = _mm_min_ps(least, sum);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, least);
    best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  }
#else
  best = 1e9f;
  for (int i = 0; i < among.n; ++i) {
    const float dr = among.r[i] - float(r), dg = among.g[i] - float(g), db = among.b[i] - float(b);
    d[i] = dr * dr + dg * dg + db * db;
    best = std::min(best, d[i]);
  }
#endif
  int i = 0;
  while (d[i] != best) ++i;
  return among.e[i];
}

// Calls visit(j, entries) for every colour j of `rgb`, with the entries of the palette `map`
// (size entries) that may be nearest to a colour of j's cell, in entry order. The colours are
// taken cube of 32 values a side by cube, then cell by cell: a cube's few entries are found among
// all, a cell's among its cube's, so that a colour is compared with a handful.
static_assert(kCellShift <= 5, "a cube of 32 holds whole cells");
constexpr int kSub = 5 - kCellShift;  // bits of a cell's place in its cube, a channel
constexpr uint32_t kSubMask = (1u << kSub) - 1;

// A key that sorts colours by their cube, then by their cell in it.
inline uint32_t CubeKey(uint32_t c) {
  const uint32_t cell = CellOf(c);
  const uint32_t r = cell >> (2 * kCellBits), g = cell >> kCellBits & ((1u << kCellBits) - 1),
                 b = cell & ((1u << kCellBits) - 1);
  return (r >> kSub) << (3 * kSub + 6) | (g >> kSub) << (3 * kSub + 3) | (b >> kSub) << (3 * kSub) |
         (r & kSubMask) << (2 * kSub) | (g & kSubMask) << kSub | (b & kSubMask);
}

// The colours of `rgb` in the order ForEachCell takes them: a counting sort by CubeKey.
void SortByCube(std::span<const uint32_t> rgb, std::vector<uint32_t>& order,
                std::vector<uint32_t>& count) {
  const size_t n = rgb.size();
  count.assign(kCells + 1, 0);
  for (size_t j = 0; j < n; ++j) ++count[CubeKey(rgb[j]) + 1];
  for (size_t k = 0; k < kCells; ++k) count[k + 1] += count[k];
  order.resize(n);
  for (size_t j = 0; j < n; ++j) order[count[CubeKey(rgb[j])]++] = uint32_t(j);
}

// `order` is SortByCube's of `rgb`.
template <bool kToCells, typename Visit>
void ForEachCell(std::span<const uint32_t> rgb, std::span<const uint32_t> order,
                 const std::array<uint8_t, 768>& map, int size, Visit visit) {
  const size_t n = rgb.size();
  Entries all, inCube, inCell;
  all.n = size;
  for (int e = 0; e < size; ++e)
    all.r[e] = map[3 * size_t(e)], all.g[e] = map[3 * size_t(e) + 1],
    all.b[e] = map[3 * size_t(e) + 2], all.e[e] = e;
  all.Pad();
  uint32_t atCube = UINT32_MAX, atCell = UINT32_MAX;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t j = order[k];
    const uint32_t key = CubeKey(rgb[j]);
    const uint32_t corner = CellCorner(CellOf(rgb[j]));
    if (key >> (3 * kSub) != atCube) {
      atCube = key >> (3 * kSub);
      const int lo[3] = {R(corner) & ~31, G(corner) & ~31, B(corner) & ~31};
      Narrow(lo, 32, all, inCube);
      atCell = UINT32_MAX;
    }
    if constexpr (kToCells) {
      if (key != atCell) {
        atCell = key;
        const int lo[3] = {R(corner), G(corner), B(corner)};
        Narrow(lo, 1 << kCellShift, inCube, inCell);
      }
      visit(j, inCell);
    } else {
      visit(j, inCube);  // a colour a cell, mostly: narrowing would cost what searching does
    }
  }
}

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
