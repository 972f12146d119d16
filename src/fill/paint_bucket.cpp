// The paint bucket tool; see paint_bucket.h. Main thread only.
#include "fill/paint_bucket.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/surface_pool.h"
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

namespace {

// The transform from the fill's picture to the device pixels of `cam`, as the renderer will
// draw the fill's element: a child of `layer` at (0, 0, 1), scaled by `scale`, its sprite the
// whole picture of width × height about its centre at 100 pixels a unit. The same sums in the
// same order as the scene's and the renderer's (SceneObject::worldMatrix, SpriteRenderer::Draw).
engine::Affine2 FormToDevice(const engine::Camera& cam, const engine::SceneObject& layer,
                             float scale, int width, int height) {
  const engine::Affine2 local = engine::Affine2::Translate(0, 0) * engine::Affine2::RotateDeg(0) *
                                engine::Affine2::Scale(scale, scale);
  const engine::Affine2 world = layer.worldMatrix() * local;
  const float z = layer.worldZ() + 1.0f * layer.lossyScale().z;
  const double depth = double(z) - cam.gameObject().position().z;
  const engine::Sprite sprite{nullptr, {0, 0, width, height}, {0.5f, 0.5f}, 100};
  return cam.WorldToDevice(depth) * world * engine::SpritePixelsToLocal(sprite);
}

bool SameAffine(const engine::Affine2& a, const engine::Affine2& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
         a.y0 == b.y0;
}

}  // namespace

cairo_surface_t* PaintBucket::CopyOfView(engine::Camera& fixed) {
  viewCamera_ = nullptr;
  engine::Camera* view = ctx_.currentCamera_();
  engine::SceneObject* layer = page_->layers[size_t(layer_)].object();
  if (!view || view == &fixed || !layer || !view->targetTexture()) return nullptr;
  engine::RenderTarget& rt = *view->targetTexture();
  // What it shows must be what it has drawn for the view it stands at, with every change taken
  // in (the read-back took the frame's changes into the cameras' areas).
  if (rt.width() != ctx_.width || rt.height() != ctx_.height || !view->ShowsItsView() ||
      !view->isActiveAndEnabled())
    return nullptr;
  const float s = ctx_.PictureScale();
  formToView_ = FormToDevice(*view, *layer, s, ctx_.width, ctx_.height);
  // The start-up view: the fixed camera's own picture stands for it.
  if (SameAffine(formToView_, FormToDevice(fixed, *layer, s, ctx_.width, ctx_.height)))
    return nullptr;
  // Written whole at once: memory the pool has no block of ready is better mapped resident in
  // one go than taken page by page by the copy.
  cairo_surface_t* copy = engine::NewMappedSurface(ctx_.width, ctx_.height, true);
  if (!copy) return nullptr;
  if (!rt.showsNothing()) {
    const uint8_t* from = rt.FlushedArgb();
    const int stride = rt.stride(), to = cairo_image_surface_get_stride(copy);
    uint8_t* data = cairo_image_surface_get_data(copy);
    if (stride == to) {
      std::memcpy(data, from, size_t(stride) * size_t(ctx_.height));
    } else {
      for (int y = 0; y < ctx_.height; ++y)
        std::memcpy(data + size_t(y) * size_t(to), from + size_t(y) * size_t(stride),
                    size_t(ctx_.width) * 4);
    }
  }
  viewCamera_ = view;
  return copy;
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
  cairo_surface_t* view = CopyOfView(*cam);
  cairo_surface_t* drawn = cam->targetTexture()->TakeOwnPicture();
  if (closeGaps) {
    if (drawn) {
      if (view) gapKernel.SetView(view, formToView_);
      return gapKernel.StartFromSurface(drawn, ctx_.width, ctx_.height, gx, gy, value, fillGapClose,
                                        true);
    }
    if (view) cairo_surface_destroy(view);
    viewCamera_ = nullptr;
    std::vector<engine::Color32> px = ReadPixelsWithShader(rt, 0, 0, ctx_.width, ctx_.height);
    return gapKernel.Start(std::move(px), ctx_.width, ctx_.height, gx, gy, value, fillGapClose);
  }
  kernel.makeDrawingForm = true;
  kernel.makeOverLayer = true;
  if (view) kernel.SetView(view, formToView_);
  if (drawn) return kernel.StartFromSurface(drawn, ctx_.width, ctx_.height, gx, gy, value);
  return kernel.StartFromArgb(rt.FlushedArgb(), rt.stride(), ctx_.width, ctx_.height, gx, gy,
                              value);
}

void PaintBucket::Poll() {
  if ((kernel.Busy() && kernel.DoneSeen()) || (gapKernel.Busy() && gapKernel.DoneSeen()))
    MakeElement();
  PrepareForZoomedTap();
}

void PaintBucket::PrepareForZoomedTap() {
  // A tap with the canvas zoomed in copies the view into a picture of its own: once the view
  // stands somewhere new, the picture pool makes a block of that size ready beside the frames,
  // so that the copy does not take fresh memory page by page in the frame of the first tap.
  if (ctx_.gameState.state != State::paintBucket || !ctx_.currentPage) return;
  engine::Camera* view = ctx_.currentCamera_();
  engine::Camera* fixed = ctx_.current_fixed_camera();
  const int layer = ctx_.currentPage->currLayerId;
  if (!view || !fixed || view == fixed || layer < 0 ||
      layer >= int(ctx_.currentPage->layers.size()))
    return;
  engine::SceneObject* object = ctx_.currentPage->layers[size_t(layer)].object();
  if (!object) return;
  const float s = ctx_.PictureScale();
  const engine::Affine2 at = FormToDevice(*view, *object, s, ctx_.width, ctx_.height);
  if (SameAffine(at, preparedFor_)) return;
  preparedFor_ = at;
  if (SameAffine(at, FormToDevice(*fixed, *object, s, ctx_.width, ctx_.height))) return;
  engine::surface_pool::PrepareSpare(
      size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, ctx_.width)) * size_t(ctx_.height));
}

void PaintBucket::MakeElement() {
  std::vector<engine::Color32> picture;
  cairo_surface_t* drawn = nullptr;
  cairo_surface_t* over = nullptr;
  cairo_surface_t* viewOver = nullptr;
  engine::IRect changed, viewChanged;
  if (gapKernel.Busy() && gapKernel.FromSurface()) {
    over = gapKernel.TakeOverLayer(&changed);
    viewOver = gapKernel.TakeViewOver(&viewChanged);
    drawn = gapKernel.TakeDrawingForm();
  } else if (gapKernel.Busy()) {
    picture = gapKernel.TakePicture();
  } else if (kernel.makeDrawingForm) {
    over = kernel.TakeOverLayer(&changed);
    viewOver = kernel.TakeViewOver(&viewChanged);
    drawn = kernel.TakeDrawingForm();
  } else {
    picture = kernel.TakePicture();
  }
  kernel.makeOverLayer = false;
  // The texture takes its own reference to the drawn picture.
  using SurfaceRef = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
  SurfaceRef drawnRef(drawn, cairo_surface_destroy), overRef(over, cairo_surface_destroy),
      viewRef(viewOver, cairo_surface_destroy);
  engine::Camera* viewCamera = std::exchange(viewCamera_, nullptr);
  PageObj* page = page_;
  page_ = nullptr;
  // The page it was read from was put away meanwhile: its layer is gone, and so is the fill.
  if (!ctx_.HasPage(page) || page->isEmpty || layer_ >= int(page->layers.size())) return;
  // Anything else that changed on the page since the tap (an undo, a stroke, a move) makes the
  // layer with the fill over it stale: the renderer draws the fill instead.
  if (page->changes() != tapChanges_) overRef.reset(), viewRef.reset();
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
  // The zoomed view's picture holds the element as the renderer would draw it there now only
  // when the view has not moved since the tap.
  auto& cams = scene.cameras();
  if (viewRef && viewCamera && std::find(cams.begin(), cams.end(), viewCamera) != cams.end()) {
    const engine::Camera& cam = *viewCamera;
    const engine::Affine2 now =
        cam.WorldToDevice(double(sr->ContentZ()) - cam.gameObject().position().z) *
        go->worldMatrix() * engine::SpritePixelsToLocal(sr->sprite());
    if (SameAffine(now, formToView_))
      ctx_.engine().render().AdoptPicture(*viewCamera, *sr, viewRef.release(), viewChanged);
  }
}

}  // namespace pomelu::fill
