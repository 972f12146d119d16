// The paint bucket tool; see paint_bucket.h. Main thread only.
#include "fill/paint_bucket.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "fill/read_back.h"
#include "model/page_history.h"

namespace pomelu::fill {

engine::Color32 FillColor32(engine::Color c) {
  auto b = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

bool PaintBucket::PixelUnder(engine::Vec2 pointer, int& gx, int& gy) const {
  const engine::Vec3 P = ctx_.ScreenWorldPoint(pointer);
  const engine::Vec3 lb = ctx_.canvas_world_position_left_botom_point;
  // Signed: a point left of or below the canvas (the view zoomed out) is off the picture, not
  // mirrored into it.
  const float fx = (P.x - lb.x) / ctx_.canvas_width_in_world * float(ctx_.width);
  const float fy = (P.y - lb.y) / ctx_.canvas_heigh_in_world * float(ctx_.height);
  if (!(fx >= 0) || !(fy >= 0)) return false;
  gx = int(fx);
  gy = int(fy);
  return gx < ctx_.width && gy < ctx_.height;
}

bool PaintBucket::GetPixels32FromRenderTexture(engine::Vec2 pointer) {
  // One fill at a time: a tap while one runs or waits is not taken.
  if (Busy()) return false;
  engine::Camera* cam = ctx_.current_fixed_camera();
  int gx = 0, gy = 0;
  if (!cam || !cam->targetTexture() || !PixelUnder(pointer, gx, gy)) return false;
  RenderForReadBack(*cam);
  const engine::RenderTarget& rt = *cam->targetTexture();
  page_ = ctx_.currentPage;
  layer_ = ctx_.currentPage->currLayerId;
  const engine::Color32 value = FillColor32(paintBucket_color);
  const bool closeGaps = ClampGapClose(fillGapClose) > 0;
  if (rt.width() != ctx_.width || rt.height() != ctx_.height) {
    std::vector<engine::Color32> px = ReadPixelsWithShader(rt, 0, 0, ctx_.width, ctx_.height);
    if (closeGaps)
      return gapKernel.Start(std::move(px), ctx_.width, ctx_.height, gx, gy, value, fillGapClose);
    kernel.makeDrawingForm = false;
    return kernel.Start(std::move(px), ctx_.width, ctx_.height, gx, gy, value);
  }
  // The frame of the tap hands the drawn layer itself to the workers: the fixed camera's picture
  // is drawn anew before every read, so it can go; the workers read it back and turn it into the
  // finished picture in the form it is drawn in. They also make the layer with the fill over it,
  // which the renderer keeps as the layer's picture when nothing else on the page changed
  // meanwhile (tapChanges_).
  camera_ = cam;
  tapChanges_ = page_->changes();
  cairo_surface_t* drawn = cam->targetTexture()->TakeOwnPicture();
  if (closeGaps) {
    if (drawn)
      return gapKernel.StartFromSurface(drawn, ctx_.width, ctx_.height, gx, gy, value, fillGapClose,
                                        true);
    std::vector<engine::Color32> px = ReadPixelsWithShader(rt, 0, 0, ctx_.width, ctx_.height);
    return gapKernel.Start(std::move(px), ctx_.width, ctx_.height, gx, gy, value, fillGapClose);
  }
  kernel.makeDrawingForm = true;
  kernel.makeOverLayer = true;
  if (drawn) return kernel.StartFromSurface(drawn, ctx_.width, ctx_.height, gx, gy, value);
  return kernel.StartFromArgb(rt.FlushedArgb(), rt.stride(), ctx_.width, ctx_.height, gx, gy,
                              value);
}

void PaintBucket::Poll() {
  if ((kernel.Busy() && kernel.DoneSeen()) || (gapKernel.Busy() && gapKernel.DoneSeen()))
    MakeElement();
}

void PaintBucket::MakeElement() {
  std::vector<engine::Color32> picture;
  cairo_surface_t* drawn = nullptr;
  cairo_surface_t* over = nullptr;
  engine::IRect changed;
  if (gapKernel.Busy() && gapKernel.FromSurface()) {
    over = gapKernel.TakeOverLayer(&changed);
    drawn = gapKernel.TakeDrawingForm();
  } else if (gapKernel.Busy()) {
    picture = gapKernel.TakePicture();
  } else if (kernel.makeDrawingForm) {
    over = kernel.TakeOverLayer(&changed);
    drawn = kernel.TakeDrawingForm();
  } else {
    picture = kernel.TakePicture();
  }
  kernel.makeOverLayer = false;
  // The texture takes its own reference to the drawn picture.
  using SurfaceRef = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
  SurfaceRef drawnRef(drawn, cairo_surface_destroy), overRef(over, cairo_surface_destroy);
  PageObj* page = page_;
  page_ = nullptr;
  // The page it was read from was put away meanwhile: its layer is gone, and so is the fill.
  if (!ctx_.HasPage(page) || page->isEmpty || layer_ >= int(page->layers.size())) return;
  // Anything else that changed on the page since the tap (an undo, a stroke, a move) makes the
  // layer with the fill over it stale: the renderer draws the fill instead.
  if (page->changes() != tapChanges_) overRef.reset();
  engine::Scene& scene = ctx_.scene();
  engine::SceneObject* layer = page->layers[layer_].object();
  engine::SceneObject* go = scene.CreateObject("paintBucketPaint", layer);
  page->AddElements(go->ref(), layer_);
  AddAddLineCommand(scene, *page);
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->set_sortingOrder(page->sortingOrder++);
  go->set_localPosition({0, 0, 1});
  const float s = ctx_.PictureScale();
  go->set_localScale({s, s, 1});
  auto tex = std::make_shared<engine::Texture>(ctx_.width, ctx_.height);
  tex->filterMode = engine::FilterMode::Point;
  if (drawn) {
    tex->AdoptDrawingSurface(drawn);
  } else {
    tex->pixels() = std::move(picture);
    tex->Apply();
  }
  sr->set_sprite(engine::Sprite::Create(tex, {0, 0, ctx_.width, ctx_.height}, {0.5f, 0.5f}, 100));
  if (overRef && camera_)
    ctx_.engine().render().AdoptPicture(*camera_, *sr, overRef.release(), changed);
}

}  // namespace pomelu::fill
