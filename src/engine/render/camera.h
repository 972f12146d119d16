// Perspective cameras looking along +z: vertical field of view, position, conversions between
// screen, viewport and world points, and a render target. A camera redraws only the parts of its
// target whose content or view changed. Main thread only.
#pragma once

#include <memory>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/dirty_region.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"

namespace engine {

class Camera : public Component {
 public:
  explicit Camera(int screenWidth = 0, int screenHeight = 0)
      : screen_w_(screenWidth), screen_h_(screenHeight) {}
  ~Camera() override;

  float fieldOfView() const { return fov_; }
  void set_fieldOfView(float f);
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0, 0, 0, 0};

  std::shared_ptr<RenderTarget> targetTexture() const { return target_; }
  void set_targetTexture(std::shared_ptr<RenderTarget> t);
  // Cameras that are not enabled render only when asked (Render()).
  int pixelWidth() const { return target_ ? target_->width() : screen_w_; }
  int pixelHeight() const { return target_ ? target_->height() : screen_h_; }

  // Screen points are pixels with the origin at the bottom left; z is the depth in front of the
  // camera in world units.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // World units per screen pixel at depth d, and the world-to-device transform for that depth
  // (device: cairo pixels, top-left origin).
  double PixelsPerUnit(double depth) const;
  Affine2 WorldToDevice(double depth) const;

  // Renders now what changed (for cameras used on demand).
  void Render();
  // Renders the whole target now, not only what changed since the camera last drew: for a
  // picture that must be complete whatever was drawn before (a page being stored).
  void RenderWhole();

  // When the view moves (a pinch), show the last picture moved and scaled instead of drawing
  // everything again each frame; draw it anew once the view has rested for a few frames.
  bool previewViewChanges = false;
  static constexpr int kViewRestFrames = 8;

  // Draw render groups (render_group.h) from the pictures the render system keeps of their
  // finished elements: a frame copies a group's picture and draws over it only the elements that
  // changed most recently. Such a camera redraws whole rows, so that its pixels are exactly those
  // of drawing everything anew.
  bool cacheFinishedElements = false;
  // Never drawn, but the render system keeps the pictures of the groups this camera sees up to
  // date for its view, so that another camera with the same view of a group finds them ready
  // (the start-up view of the page drawn on, which a page is stored from while the canvas is
  // zoomed).
  bool keepsGroupViews = false;
  // A view of drawings that are not drawn on (the page behind the current one): when it sees
  // one render group whose members did not change (it moved there whole), its target shows the
  // group's kept picture with every member drawn in, rather than a copy of it in memory of its
  // own. A page turn then neither copies a screen of pixels nor takes memory for it.
  bool showsKeptPictures = false;

 protected:
  void OnAttached() override;
  void OnDetaching() override;

 private:
  // What the render system keeps per camera: the device areas to redraw, the view last seen
  // and the view the target was last drawn for, and a moved view shown by transform meanwhile.
  friend class RenderSystem;
  DirtyRegion dirty{24};
  bool viewPending = false;  // the target shows an old view, transformed
  int restFrames = 0;        // frames the view has stood still while pending
  Vec3 seenPosition;
  float seenFov = 0;
  bool viewKnown = false;  // false until drawn for a view (and after a new target)
  Vec3 renderedPosition;
  float renderedFov = 0;

  // The tangent of half the field of view, worked out when the field of view is set: every
  // renderer culled or drawn in a frame asks for the camera's scale.
  static double TanHalf(float fov);
  float fov_ = 60;
  double tan_half_fov_ = TanHalf(60);
  int screen_w_, screen_h_;
  std::shared_ptr<RenderTarget> target_;
};

}  // namespace engine
