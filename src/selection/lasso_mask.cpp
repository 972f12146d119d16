// The free-form selection's mask; see lasso_mask.h. Any thread.
#include "selection/lasso_mask.h"

#include <algorithm>
#include <cmath>

namespace pomelu::selection {

namespace {

// Sample rows per pixel row. Along a row the coverage is exact (spans end at fractions of a
// pixel), so sixteen rows give an edge as smooth as a 16x16 grid at a sixteenth of its cost.
constexpr int kRows = 16;

struct Crossing {
  float x;
  int winding;  // +1 for an edge going up, -1 for one going down
};

}  // namespace

std::optional<LassoMask> LassoCoverage(const std::vector<engine::Vec2>& path, int layerWidth,
                                       int layerHeight) {
  if (path.size() < 3 || layerWidth < 1 || layerHeight < 1) return std::nullopt;
  float minX = path[0].x, maxX = path[0].x, minY = path[0].y, maxY = path[0].y;
  for (const engine::Vec2& p : path) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const int x0 = std::clamp(int(std::floor(minX)), 0, layerWidth);
  const int x1 = std::clamp(int(std::ceil(maxX)), 0, layerWidth);
  const int y0 = std::clamp(int(std::floor(minY)), 0, layerHeight);
  const int y1 = std::clamp(int(std::ceil(maxY)), 0, layerHeight);
  const int w = x1 - x0, h = y1 - y0;
  if (w < 1 || h < 1) return std::nullopt;

  // The edges that reach into each pixel row of the box, so that a row looks only at its own
  // (a finger path has thousands of short edges).
  const size_t n = path.size();
  std::vector<std::vector<uint32_t>> rowEdges(static_cast<size_t>(h));
  for (size_t i = 0; i < n; ++i) {
    const engine::Vec2 a = path[i], b = path[(i + 1) % n];
    if (a.y == b.y) continue;  // a horizontal edge crosses no sample row
    const int r0 = std::max(int(std::floor(std::min(a.y, b.y))) - y0, 0);
    const int r1 = std::min(int(std::floor(std::max(a.y, b.y))) - y0, h - 1);
    for (int r = r0; r <= r1; ++r) rowEdges[size_t(r)].push_back(uint32_t(i));
  }

  // Coverage per pixel of the box, as a sum over the sample rows (each adds at most 1/kRows).
  std::vector<float> sum(size_t(w) * size_t(h), 0.0f);
  // One row of the box: a span's whole pixels go through a running difference, its partial end
  // pixels straight into the row.
  std::vector<float> diff(size_t(w) + 1);
  std::vector<Crossing> crossings;
  for (int row = 0; row < h; ++row) {
    const std::vector<uint32_t>& edges = rowEdges[size_t(row)];
    if (edges.empty()) continue;
    float* out = &sum[size_t(row) * size_t(w)];
    std::fill(diff.begin(), diff.end(), 0.0f);
    for (int k = 0; k < kRows; ++k) {
      const float sy = float(y0 + row) + (float(k) + 0.5f) / kRows;
      crossings.clear();
      for (uint32_t i : edges) {
        const engine::Vec2 a = path[i], b = path[(i + 1) % n];
        // Half-open in y, so a vertex on the sample row is counted once.
        if ((a.y <= sy) == (b.y <= sy)) continue;
        const float t = (sy - a.y) / (b.y - a.y);
        crossings.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
      }
      std::sort(crossings.begin(), crossings.end(),
                [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding == 0) continue;
        // The span [l, r) in the box's columns.
        const float l = std::clamp(crossings[i].x - float(x0), 0.0f, float(w));
        const float r = std::clamp(crossings[i + 1].x - float(x0), 0.0f, float(w));
        if (r <= l) continue;
        const int li = int(l), ri = int(r);
        constexpr float wgt = 1.0f / kRows;
        if (li == ri) {
          out[li] += (r - l) * wgt;
          continue;
        }
        out[li] += (float(li + 1) - l) * wgt;
        if (li + 1 < ri) {
          diff[size_t(li) + 1] += wgt;
          diff[size_t(ri)] -= wgt;
        }
        if (ri < w) out[ri] += (r - float(ri)) * wgt;
      }
    }
    float run = 0;
    for (int c = 0; c < w; ++c) {
      run += diff[size_t(c)];
      out[c] += run;
    }
  }

  LassoMask mask;
  mask.x = x0, mask.y = y0, mask.width = w, mask.height = h;
  mask.coverage.resize(sum.size());
  bool any = false;
  for (size_t i = 0; i < sum.size(); ++i) {
    const int v = std::clamp(int(std::lround(sum[i] * 255.0f)), 0, 255);
    mask.coverage[i] = uint8_t(v);
    any = any || v > 0;
  }
  if (!any) return std::nullopt;
  return mask;
}

}  // namespace pomelu::selection
