// NeuQuant: a palette of 256 colours learnt by a one-dimensional self-organising network from a
// sample of a picture's pixels, and the lookup of the nearest palette entry for any colour.
// `sampleFactor` runs from 1 (every pixel is a sample) to 30 and beyond (every n-th pixel, in a
// prime stride so that samples do not line up with rows); the encoder uses 100, its coarsest and
// fastest setting. Plain code; one object per thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/base/color.h"

namespace gif {

class NeuQuant {
 public:
  static constexpr int kNetSize = 256;

  // Learns the palette of `pixels` (alpha is not looked at).
  NeuQuant(std::span<const engine::Color32> pixels, int sampleFactor);

  // The palette as R, G, B bytes, entry i at 3 × i.
  const std::array<uint8_t, 3 * kNetSize>& ColorMap() const { return colorMap_; }
  // The palette entry nearest to (r, g, b) in the sum of channel differences.
  int Map(int r, int g, int b) const;

 private:
  void Learn(std::span<const engine::Color32> pixels);
  int Contest(int b, int g, int r);
  void AlterSingle(int alpha, int i, int b, int g, int r);
  void AlterNeighbours(int rad, int i, int b, int g, int r);
  void Unbias();
  void BuildIndex();

  int sampleFactor_;
  // Neurons as b, g, r (scaled up by kNetBiasShift while learning) and the entry number.
  std::array<std::array<int, 4>, kNetSize> network_{};
  std::array<int, kNetSize> bias_{};
  std::array<int, kNetSize> freq_{};
  std::array<int, 32> radPower_{};
  // After learning: neurons sorted by green, and where each green value starts in that order.
  std::array<int, 256> netIndex_{};
  std::array<uint8_t, 3 * kNetSize> colorMap_{};
};

}  // namespace gif
