// The palette of one GIF frame and the index of every pixel in it, in one pass over the pixels
// and work on a few thousand points after it.
//
// The pass reads the picture a stretch of one colour in a row at a time (paper and the inside of
// strokes are long stretches). Stretches of two pixels or more hold nearly every pixel but few
// colours (the paper, the pens, their overlaps): their colours are counted exactly. The lone
// pixels (antialiased edges, tens of thousands of colours) are counted in a histogram of cells,
// 5 bits a channel, each with the sums of its pixels. While the picture has at most 256 colours
// every colour is counted exactly and the palette is exactly those colours.
//
// Otherwise the exact colours and the cells' means, weighted by their pixels, are the points the
// palette learns from: they are cut into 256 groups by splitting, again and again, the group with
// the largest squared error where that error drops most, and the groups' means start a few rounds
// of weighted k-means (every point to its nearest entry, every entry to the mean of its points'
// pixels, an entry no point chose to a point that is worst served). The drawing's own colours
// come out exact or nearly, and the edges share the rest.
//
// Every pixel then gets exactly its nearest entry (the lowest entry of equally near ones): an
// exact colour its own, and a lone pixel from the few entries that can be nearest to some colour
// of its cell, found once per cell. Plain code; one quantiser per thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/color.h"

namespace gif {

class PaletteQuantiser {
 public:
  static constexpr int kColours = 256;

  // Learns the palette of `pixels`, rows of `width` (alpha is ignored), with `rounds` rounds of
  // k-means at most, and the index of every pixel.
  void Build(std::span<const engine::Color32> pixels, int width, int rounds);
  // The palette as R, G, B bytes, entry i at 3 × i (entries past size() are black).
  const std::array<uint8_t, 3 * kColours>& ColorMap() const { return map_; }
  int size() const { return size_; }
  // Writes the palette index of each pixel of row `row` of the last Build's picture.
  void MapRow(int row, uint8_t* out) const;
  // The same as stretches of one index, left to right: f(index, length).
  template <typename F>
  void ForEachRun(int row, F f) const {
    for (size_t k = rowRuns_[size_t(row)]; k < rowRuns_[size_t(row) + 1]; ++k)
      f(runIndex_[k], uint32_t(runLengths_[k]));
  }
  // The nearest entry to any colour (the lowest of equally near ones), as MapRow gives it.
  uint8_t IndexOf(engine::Color32 c) const;

 private:
  // A point the palette learns from: its colour (a cell's mean, rounded), its pixels, the sums
  // of their channels and of their squared channels.
  struct Point {
    uint32_t rgb;
    double weight, sum[3], squares;
  };

  // Open addressing over the exact colours: a slot holds the key 0x1000000 | rgb (0 when empty)
  // and, above it, the colour's number in exact_, so that a lookup touches one word.
  void ClearTable(size_t slots);
  size_t SlotOf(uint32_t key) const;
  // The number of an exact colour, entered if new; -1 when the table is full.
  int64_t ExactId(uint32_t key);
  // Where the stretches of one colour of the row p (w pixels) begin, into starts, followed by w;
  // their number.
  static size_t RunStarts(const engine::Color32* p, size_t w, std::vector<uint32_t>& starts);
  void Count(std::span<const engine::Color32> pixels, int width);
  // Counts a row of `runs` stretches (starts_) once lone pixels go to the cells.
  void CountRow(const engine::Color32* p, size_t runs);
  // ExactId through recent_.
  int64_t RecentId(uint32_t key);
  // The points to learn from, into points_ and learn_.
  void GatherPoints();
  // The first palette: the groups' means.
  void Split();
  void Refine(int rounds);
  // out[j] = the nearest entry to colour rgb[j] (the lowest of equally near ones); `sorted` when
  // order_ is already the order of these colours.
  void AssignByCells(std::span<const uint32_t> rgb, bool sorted, int* out);
  // For every counted cell, the entries that can be nearest to one of its colours.
  void FindCellCandidates();
  // The index of every stretch.
  void MapRuns();

  std::vector<uint64_t> table_;
  // The last colours looked up, by a hash of their key: key and number as in table_.
  static constexpr int kRecentBits = 10;
  std::array<uint64_t, 1 << kRecentBits> recent_{};
  size_t mask_ = 0;
  int shift_ = 64;
  // The exact colours (rgb) with their pixels, and each one's palette entry after Build.
  std::vector<uint32_t> exact_;
  std::vector<uint64_t> exactPixels_;
  std::vector<uint8_t> exactIndex_;
  // The cells of lone pixels: a cell's number + 1 in cells_ by its place in the histogram (0 when
  // it has none), and the cells met, with their place and sums.
  struct Cell {
    uint32_t place;
    uint64_t pixels, sum[3], squares;
  };
  std::vector<uint32_t> cellNumber_;
  std::vector<Cell> cells_;
  // Per cell, where its entries begin in candidates_ (<< 8) and how many fours of them there are;
  // an entry is r << 24 | g << 16 | b << 8 | entry.
  std::vector<uint32_t> cellCandidates_;
  std::vector<uint32_t> candidates_;
  // The picture's stretches of one colour, row after row: the exact colour's number (or
  // kLoneRun), the length, where each row's begin, and, after Build, the palette index of each.
  std::vector<uint16_t> runIds_, runLengths_;
  std::vector<size_t> rowRuns_;
  std::vector<uint8_t> runIndex_;
  std::vector<uint32_t> starts_;   // one row's, RunStarts'
  std::vector<uint32_t> exactAt_;  // CountRow's

  // The stretches of lone pixels: the stretch, its colour and its cell.
  struct Lone {
    uint32_t run, rgb, cell;
  };
  std::vector<Lone> lone_;

  // The points, the ones Split and Refine learn from (all of them, or the heaviest of very many),
  // and the entry each has chosen.
  std::vector<Point> points_;
  std::vector<uint32_t> learn_, learnRgb_;
  std::vector<int> choice_, nextChoice_;
  std::vector<uint32_t> order_, scratch_;  // ForEachCell's

  std::array<uint8_t, 3 * kColours> map_{};
  int size_ = 0;
};

}  // namespace gif
