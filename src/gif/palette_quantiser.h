// The palette of one GIF frame and the index of every pixel in it. The frame's exact colours are
// counted first, a stretch of one colour in a row at a time (the stretches are kept, so mapping
// the frame afterwards is filling them in); a frame of at most 256 colours keeps them all,
// exactly. Otherwise the counted colours, weighted by their counts, are cut into 256 groups by
// splitting, again and again, the group with the largest squared error where that error drops
// most; the groups' means then start a few rounds of weighted k-means: every colour goes to its
// nearest palette entry, every entry moves to the mean of its colours, and an entry no colour
// chose takes a colour that is worst served. The drawing's own colours (paper, ink) come out
// exact or nearly, and its antialiased edges share the rest. Plain code; one quantiser per
// thread.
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
  // k-means at most.
  void Build(std::span<const engine::Color32> pixels, int width, int rounds);
  // The palette as R, G, B bytes, entry i at 3 × i (entries past size() are black).
  const std::array<uint8_t, 3 * kColours>& ColorMap() const { return map_; }
  int size() const { return size_; }
  // Writes the palette index of each pixel of row `row` of the last Build's picture.
  void MapRow(int row, uint8_t* out) const;
  // Writes the palette index of each of `pixels` (any colours).
  void Map(const engine::Color32* pixels, size_t n, uint8_t* out) const;
  // The index of a colour Build saw; `Nearest` also for any other colour.
  uint8_t IndexOf(engine::Color32 c) const;
  int Nearest(int r, int g, int b) const;

  // Colours counted in the last Build.
  size_t distinctColours() const { return colours_.size(); }

 private:
  // Open addressing over the exact colours: a slot holds the key 0x1000000 | rgb (0 when empty)
  // and, above it, the colour's number in colours_, so that a lookup touches one word.
  void ClearTable(size_t slots);
  uint32_t IdOf(uint32_t key);
  void Count(std::span<const engine::Color32> pixels, int width);
  size_t SlotOf(uint32_t key) const;
  // The first palette: the groups' means.
  void Split();
  void Refine(int rounds);
  // out[j] = the nearest entry to colour ids[j], for n colours.
  void AssignByCells(const uint32_t* ids, size_t n, int* out);
  // Sorts the palette by green for Nearest.
  void SortForSearch();

  std::vector<uint64_t> table_;
  // The last colours looked up, by a hash of their key: key and number as in table_.
  static constexpr int kRecentBits = 10;
  std::array<uint64_t, 1 << kRecentBits> recent_{};
  size_t mask_ = 0;
  int shift_ = 64;
  // The distinct colours (rgb) with their counts, and each one's palette entry after Build.
  std::vector<uint32_t> colours_, weights_;
  std::vector<uint8_t> index_;
  // The colours Split and Refine learn from (all of them, or the most used of very many), and
  // the entry each has chosen.
  std::vector<uint32_t> learn_;
  std::vector<int> choice_, nextChoice_;
  std::vector<uint32_t> cellStart_, byCell_;
  std::vector<int> near_;
  // The picture's stretches of one colour: the colour and the length, row after row, and where
  // each row's begin.
  std::vector<uint32_t> runIds_, runLengths_;
  std::vector<size_t> rowRuns_;

  std::array<uint8_t, 3 * kColours> map_{};
  int size_ = 0;
  // The palette sorted by green: r, g, b, entry.
  std::vector<std::array<int, 4>> sorted_;
};

}  // namespace gif
