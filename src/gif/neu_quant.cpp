// NeuQuant colour quantisation; see neu_quant.h. The network learns in fixed point: neuron
// colours carry kNetBiasShift extra bits, frequencies and biases kIntBiasShift bits.
#include "gif/neu_quant.h"

#include <algorithm>
#include <cstdlib>

namespace gif {

namespace {

constexpr int kNetSize = NeuQuant::kNetSize;
// Strides through the picture, in pixels; primes, so that the samples do not follow the rows.
constexpr int kPrime1 = 499, kPrime2 = 491, kPrime3 = 487, kPrime4 = 503;
constexpr int kMinPicturePixels = kPrime4;  // below this every pixel is a sample
constexpr int kCycles = 100;                // learning cycles

constexpr int kNetBiasShift = 4;  // extra bits of a neuron's colour
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;  // 1/1024 as the frequency step
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);

constexpr int kInitRad = kNetSize >> 3;  // the first neighbourhood spans 32 neurons
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kInitRadius = kInitRad * kRadiusBias;
constexpr int kRadiusDec = 30;  // the radius shrinks by 1/30 per cycle

constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBiasShift = kAlphaBiasShift + kRadBiasShift;
constexpr int kAlphaRadBias = 1 << kAlphaRadBiasShift;

}  // namespace

NeuQuant::NeuQuant(std::span<const engine::Color32> pixels, int sampleFactor)
    : sampleFactor_(std::max(1, sampleFactor)) {
  for (int i = 0; i < kNetSize; ++i) {
    int v = (i << (kNetBiasShift + 8)) / kNetSize;
    network_[i] = {v, v, v, 0};
    freq_[i] = kIntBias / kNetSize;
    bias_[i] = 0;
  }
  Learn(pixels);
  Unbias();
  BuildIndex();
  for (int i = 0; i < kNetSize; ++i) {
    // network_ is sorted by green now; colorMap_ keeps the entries in their own order.
    const auto& n = network_[i];
    int e = n[3];
    colorMap_[3 * e] = uint8_t(n[2]);
    colorMap_[3 * e + 1] = uint8_t(n[1]);
    colorMap_[3 * e + 2] = uint8_t(n[0]);
  }
}

void NeuQuant::Learn(std::span<const engine::Color32> pixels) {
  const long long count = static_cast<long long>(pixels.size());
  if (count == 0) return;
  int samplefac = sampleFactor_;
  if (count < kMinPicturePixels) samplefac = 1;
  const int alphadec = 30 + (samplefac - 1) / 3;
  const long long samplepixels = std::max<long long>(1, count / samplefac);
  long long delta = samplepixels / kCycles;
  if (delta == 0) delta = 1;
  int alpha = kInitAlpha;
  int radius = kInitRadius;
  int rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  auto setRadPower = [&] {
    for (int i = 0; i < rad; ++i)
      radPower_[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  };
  setRadPower();

  long long step;
  if (count < kMinPicturePixels)
    step = 1;
  else if (count % kPrime1 != 0)
    step = kPrime1;
  else if (count % kPrime2 != 0)
    step = kPrime2;
  else if (count % kPrime3 != 0)
    step = kPrime3;
  else
    step = kPrime4;

  long long pix = 0;
  for (long long i = 0; i < samplepixels;) {
    const engine::Color32 c = pixels[size_t(pix)];
    int b = c.b << kNetBiasShift, g = c.g << kNetBiasShift, r = c.r << kNetBiasShift;
    int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeighbours(rad, j, b, g, r);
    pix += step;
    if (pix >= count) pix -= count;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      setRadPower();
    }
  }
}

int NeuQuant::Contest(int b, int g, int r) {
  // The nearest neuron, and the nearest with the bias that favours neurons seldom chosen; the
  // biased winner learns, which spreads the neurons over the colours.
  int bestd = 0x7fffffff, bestbiasd = 0x7fffffff;
  int bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < kNetSize; ++i) {
    const auto& n = network_[i];
    int dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestd) bestd = dist, bestpos = i;
    int biasdist = dist - (bias_[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) bestbiasd = biasdist, bestbiaspos = i;
    int betafreq = freq_[i] >> kBetaShift;
    freq_[i] -= betafreq;
    bias_[i] += betafreq << kGammaShift;
  }
  freq_[bestpos] += kBeta;
  bias_[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

void NeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  auto& n = network_[i];
  n[0] -= alpha * (n[0] - b) / kInitAlpha;
  n[1] -= alpha * (n[1] - g) / kInitAlpha;
  n[2] -= alpha * (n[2] - r) / kInitAlpha;
}

void NeuQuant::AlterNeighbours(int rad, int i, int b, int g, int r) {
  int lo = std::max(i - rad, -1), hi = std::min(i + rad, kNetSize);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    int a = radPower_[m++];
    if (j < hi) {
      auto& p = network_[j++];
      p[0] -= a * (p[0] - b) / kAlphaRadBias;
      p[1] -= a * (p[1] - g) / kAlphaRadBias;
      p[2] -= a * (p[2] - r) / kAlphaRadBias;
    }
    if (k > lo) {
      auto& p = network_[k--];
      p[0] -= a * (p[0] - b) / kAlphaRadBias;
      p[1] -= a * (p[1] - g) / kAlphaRadBias;
      p[2] -= a * (p[2] - r) / kAlphaRadBias;
    }
  }
}

void NeuQuant::Unbias() {
  for (int i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 3; ++c)
      network_[i][c] =
          std::clamp((network_[i][c] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255);
    network_[i][3] = i;
  }
}

void NeuQuant::BuildIndex() {
  std::sort(network_.begin(), network_.end(),
            [](const auto& a, const auto& b) { return a[1] < b[1]; });
  int previous = 0, start = 0;
  for (int i = 0; i < kNetSize; ++i) {
    int g = network_[i][1];
    if (g != previous) {
      netIndex_[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < g; ++j) netIndex_[j] = i;
      previous = g;
      start = i;
    }
  }
  netIndex_[previous] = (start + kNetSize - 1) >> 1;
  for (int j = previous + 1; j < 256; ++j) netIndex_[j] = kNetSize - 1;
}

int NeuQuant::Map(int r, int g, int b) const {
  // Searches outwards from the neurons of the nearest green, in both directions, until the
  // green difference alone exceeds the best distance found.
  int bestd = 1000, best = 0;
  int i = netIndex_[std::clamp(g, 0, 255)], j = i - 1;
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const auto& p = network_[i];
      int dist = p[1] - g;
      if (dist >= bestd) {
        i = kNetSize;
      } else {
        ++i;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) bestd = dist, best = p[3];
        }
      }
    }
    if (j >= 0) {
      const auto& p = network_[j];
      int dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) bestd = dist, best = p[3];
        }
      }
    }
  }
  return best;
}

}  // namespace gif
