// Camera conversions. Main thread only.
#include "engine/render/camera.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/render/render_system.h"

namespace engine {

// Converts between screen pixels, world points and device pixels through one scale,
// PixelsPerUnit(), which uses the tangent cached when the field of view is set. The camera stays
// in the scene's list while attached, and drawing on demand goes through the engine's render
// system.
Camera::~Camera() = default;

void Camera::OnAttached() {
  scene().cameras().push_back(this);
}
void Camera::OnDetaching() {
  EraseValue<Camera*>(scene().cameras(), this);
}

void Camera::set_fieldOfView(float f) {
  fov_ = f;
  tan_half_fov_ = TanHalf(f);
}

double Camera::TanHalf(float fov) {
  return std::tan(double(fov) * 0.5 * 3.14159265358979323846 / 180.0);
}

void Camera::set_targetTexture(std::shared_ptr<RenderTarget> t) {
  target_ = std::move(t);
  // What was drawn went to the previous target, so the view no longer counts as drawn.
  viewKnown = false;
  if (target_) dirty.SetBounds({0, 0, target_->width(), target_->height()});
}

// Depth must not be zero. At 60 degrees, 200 pixels high and depth 1 this is 200 / (2 × 0.577),
// about 173; at depth 2, half that.
double Camera::PixelsPerUnit(double depth) const {
  return pixelHeight() / (2.0 * depth * tan_half_fov_);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  Vec3 p = gameObject().position();
  double ppu = PixelsPerUnit(s.z);
  double x = p.x + (s.x - pixelWidth() * 0.5) / ppu;
  double y = p.y + (s.y - pixelHeight() * 0.5) / ppu;
  return {float(x), float(y), p.z + s.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
  return ScreenToWorldPoint({v.x * pixelWidth(), v.y * pixelHeight(), v.z});
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  Vec3 p = gameObject().position();
  double depth = double(w.z) - p.z;
  double ppu = PixelsPerUnit(depth);
  return {float(pixelWidth() * 0.5 + (double(w.x) - p.x) * ppu),
          float(pixelHeight() * 0.5 + (double(w.y) - p.y) * ppu), float(depth)};
}

Affine2 Camera::WorldToDevice(double depth) const {
  Vec3 p = gameObject().position();
  double s = PixelsPerUnit(depth);
  double w = pixelWidth(), h = pixelHeight();
  // The negative scale makes y run down: a point level with the camera lands at h / 2, higher ones
  // nearer 0.
  return {s, 0, 0, -s, w * 0.5 - p.x * s, h * 0.5 + p.y * s};
}

void Camera::Render() {
  if (Engine* e = scene().engine()) {
    e->render().ProcessChanges();
    e->render().RenderCamera(*this);
  }
}

void Camera::RenderWhole() {
  dirty.AddAll();
  Render();
}

}  // namespace engine
