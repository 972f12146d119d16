// The palette's cells and the search of a colour's nearest entries, for PaletteQuantiser: the
// colour cube in cells 8 values a side (5 bits a channel), and for a set of colours, cube by
// cube of 32 and then cell by cell, the few entries that can be nearest to a colour of each
// cell. Plain code; any thread.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gif::palette {

// The histogram of lone pixels: 5 bits a channel, cells 8 values wide.
constexpr int kCellBits = 5;
constexpr int kCellShift = 8 - kCellBits;
constexpr size_t kCells = size_t{1} << (3 * kCellBits);

// The channels of a colour word, r << 16 | g << 8 | b.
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
void Narrow(const int lo[3], int side, const Entries& from, Entries& to);

// The nearest of `among` to (r, g, b), the first of equally near ones.
int NearestAmong(const Entries& among, int r, int g, int b);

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
                std::vector<uint32_t>& count);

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

}  // namespace gif::palette
