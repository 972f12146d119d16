// Expected pictures written as rows of characters, top row first and one character a pixel, and
// a comparison that prints the expected and the actual picture side by side when they differ.
// Header only, for tests; the thread of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/color.h"

namespace engine::testing {

// What a character of a grid stands for. '?' is not in a legend: it matches any pixel.
struct PixelKey {
  char symbol;
  Color32 color;
};
using PixelLegend = std::vector<PixelKey>;

inline bool SameColor(Color32 a, Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// The picture a grid draws, in the stored layout (bottom row first); a character the legend does
// not name is clear.
inline std::vector<Color32> PixelsFromGrid(const std::vector<std::string>& grid,
                                           const PixelLegend& legend) {
  const int h = int(grid.size()), w = h ? int(grid[0].size()) : 0;
  std::vector<Color32> px(size_t(w) * h, Color32{0, 0, 0, 0});
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w && x < int(grid[row].size()); ++x)
      for (const PixelKey& k : legend)
        if (k.symbol == grid[row][x]) px[size_t(h - 1 - row) * w + x] = k.color;
  return px;
}

// `pixels` is a picture in the stored layout: `width` pixels a row, bottom row first.
inline ::testing::AssertionResult PixelsMatchGrid(const std::vector<Color32>& pixels, int width,
                                                  const std::vector<std::string>& grid,
                                                  const PixelLegend& legend, int tolerance = 0) {
  const int height = width > 0 ? int(pixels.size()) / width : 0;
  if (int(grid.size()) != height || width * height != int(pixels.size()))
    return ::testing::AssertionFailure()
           << "the grid has " << grid.size() << " rows, the picture " << height;
  auto symbolOf = [&](Color32 c) {
    for (const PixelKey& k : legend)
      if (SameColor(c, k.color, tolerance)) return k.symbol;
    return '#';  // a colour the legend does not name
  };
  auto colorOf = [&](char s, Color32* out) {
    for (const PixelKey& k : legend)
      if (k.symbol == s) return *out = k.color, true;
    return false;
  };
  std::ostringstream diffs;
  int wrong = 0;
  std::vector<std::string> actual(height, std::string(width, ' '));
  for (int row = 0; row < height; ++row) {
    if (int(grid[row].size()) != width)
      return ::testing::AssertionFailure() << "grid row " << row << " is not " << width << " wide";
    const int y = height - 1 - row;  // grids are written top row first
    for (int x = 0; x < width; ++x) {
      Color32 got = pixels[size_t(y) * width + x];
      actual[row][x] = symbolOf(got);
      char want = grid[row][x];
      Color32 wantColor;
      if (want == '?') continue;
      if (!colorOf(want, &wantColor))
        return ::testing::AssertionFailure() << "'" << want << "' is not in the legend";
      if (SameColor(got, wantColor, tolerance)) continue;
      if (++wrong <= 8)
        diffs << "  (" << x << ", " << y << " from the bottom): want '" << want << "', got rgba("
              << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ", " << int(got.a)
              << ")\n";
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << wrong << " pixels differ ('#': a colour not in the legend)\n  expected";
  out << std::string(width > 8 ? width - 6 : 2, ' ') << "actual\n";
  for (int row = 0; row < height; ++row) out << "  " << grid[row] << "  " << actual[row] << "\n";
  return ::testing::AssertionFailure() << out.str() << diffs.str();
}

}  // namespace engine::testing
