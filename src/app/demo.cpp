/*
 * Computes three curves as lists of points in fractions of the screen, then scales each to its
 * pixels and writes it as script lines: a press, a move per further point, a release.
 */
#include "app/demo.h"

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

namespace pomelu {

std::string DemoScript(int w, int h) {
  std::ostringstream s;
  s << "# Pomelu demo: a wave, a zig-zag and a spiral.\n";
  auto stroke = [&](const std::vector<std::pair<float, float>>& pts) {
    s << "down 0 " << pts[0].first * w << ' ' << pts[0].second * h << "\nframe\n";
    for (size_t i = 1; i < pts.size(); ++i)
      s << "move 0 " << pts[i].first * w << ' ' << pts[i].second * h << "\nframe\n";
    s << "up 0\nframe 2\n";
  };
  std::vector<std::pair<float, float>> wave, zig, spiral;
  for (int i = 0; i <= 40; ++i)
    wave.push_back({0.1f + 0.8f * i / 40, 0.7f + 0.05f * float(std::sin(i * 0.5))});
  for (int i = 0; i <= 8; ++i) zig.push_back({0.15f + 0.7f * i / 8, i % 2 ? 0.55f : 0.5f});
  for (int i = 0; i <= 80; ++i) {
    float a = i * 0.25f, r = 0.02f + 0.0025f * i;
    // The w / h keeps the spiral round: on 100x200, r = 0.22 reaches 22 pixels across and 0.11 *
    // 200 = 22 down.
    spiral.push_back({0.5f + r * std::cos(a), 0.3f + r * std::sin(a) * w / h});
  }
  stroke(wave);
  stroke(zig);
  stroke(spiral);
  s << "screenshot demo.png\n";
  return s.str();
}

}  // namespace pomelu
