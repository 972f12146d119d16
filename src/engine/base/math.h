// Small value types of the engine: vectors, 2D affine transforms and rectangles. Plain values;
// any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Distance computed in double precision, as the stroke sampling compares it.
  static double Distance(Vec3 a, Vec3 b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

// x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0 (the same layout as cairo_matrix_t).
struct Affine2 {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

  static Affine2 Translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static Affine2 Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine2 RotateDeg(double deg) {
    double r = deg * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
  }
  // (this * o)(p) = this(o(p)).
  Affine2 operator*(const Affine2& o) const {
    return {xx * o.xx + xy * o.yx, yx * o.xx + yy * o.yx,      xx * o.xy + xy * o.yy,
            yx * o.xy + yy * o.yy, xx * o.x0 + xy * o.y0 + x0, yx * o.x0 + yy * o.y0 + y0};
  }
  Vec2 Apply(Vec2 p) const {
    return {float(xx * p.x + xy * p.y + x0), float(yx * p.x + yy * p.y + y0)};
  }
  void Apply(double& x, double& y) const {
    double nx = xx * x + xy * y + x0, ny = yx * x + yy * y + y0;
    x = nx, y = ny;
  }
  // False for a transform that flattens the plane (a scale of 0) or is not finite: what it
  // maps has no area, and a drawing context refuses it.
  bool Invertible() const {
    const double det = xx * yy - xy * yx;
    return std::isfinite(det) && det != 0;
  }
  Affine2 Inverse() const {
    double det = xx * yy - xy * yx;
    if (det == 0) return {};
    double ixx = yy / det, ixy = -xy / det, iyx = -yx / det, iyy = xx / det;
    return {ixx, iyx, ixy, iyy, -(ixx * x0 + ixy * y0), -(iyx * x0 + iyy * y0)};
  }
};

// Axis-aligned box in floating point; empty when min > max.
struct Box {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  bool empty() const { return x0 > x1 || y0 > y1; }
  void Add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  void Add(const Box& b) {
    if (b.empty()) return;
    Add(b.x0, b.y0), Add(b.x1, b.y1);
  }
  void Grow(double d) {
    if (empty()) return;
    x0 -= d, y0 -= d, x1 += d, y1 += d;
  }
  bool Intersects(const Box& b) const {
    return !empty() && !b.empty() && x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1;
  }
  Box Transformed(const Affine2& m) const {
    Box r;
    if (empty()) return r;
    double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (double x : xs)
      for (double y : ys) {
        double px = x, py = y;
        m.Apply(px, py);
        r.Add(px, py);
      }
    return r;
  }
};

// Integer pixel rectangle in device space (top-left origin, as cairo surfaces are addressed).
struct IRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const IRect&, const IRect&) = default;
  bool empty() const { return w <= 0 || h <= 0; }
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  IRect Union(const IRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    int nx = std::min(x, o.x), ny = std::min(y, o.y);
    return {nx, ny, std::max(right(), o.right()) - nx, std::max(bottom(), o.bottom()) - ny};
  }
  IRect Intersect(const IRect& o) const {
    int nx = std::max(x, o.x), ny = std::max(y, o.y);
    int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= nx || b <= ny) return {};
    return {nx, ny, r - nx, b - ny};
  }
  bool Intersects(const IRect& o) const { return !Intersect(o).empty(); }
  long long area() const { return empty() ? 0 : (long long)w * h; }
  // The pixels a floating-point box touches, grown by `pad` pixels for antialiasing.
  static IRect Covering(const Box& b, int pad = 1) {
    if (b.empty()) return {};
    double lim = 1e8;
    int nx = int(std::floor(std::max(-lim, b.x0))) - pad,
        ny = int(std::floor(std::max(-lim, b.y0))) - pad;
    int r = int(std::ceil(std::min(lim, b.x1))) + pad,
        bt = int(std::ceil(std::min(lim, b.y1))) + pad;
    return {nx, ny, r - nx, bt - ny};
  }
};

}  // namespace engine
