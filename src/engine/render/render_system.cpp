// Dirty-area rendering of cameras. Main thread only.
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/behaviour.h"

namespace engine {

namespace {

// The device rectangle of a world box seen by `cam` at world depth z; empty when not in view.
IRect DeviceRect(const Camera& cam, const Box& box, float z) {
  double depth = double(z) - cam.gameObject().position().z;
  if (depth < cam.nearClipPlane || depth > cam.farClipPlane || box.empty()) return {};
  Box d = box.Transformed(cam.WorldToDevice(depth));
  return IRect::Covering(d, 2).Intersect({0, 0, cam.pixelWidth(), cam.pixelHeight()});
}

}  // namespace

void RenderSystem::AddBoxToCameras(const Box& box, float z, SortKey key) {
  for (Camera* cam : scene_.cameras()) {
    if (!cam->targetTexture()) continue;
    IRect r = DeviceRect(*cam, box, z);
    if (r.empty()) continue;
    if (cam->cacheFinishedElements) {
      // Whole rows: cairo rounds the antialiased edges of a stroke by where a clip cuts it
      // sideways, so only rows cut across give exactly the pixels of drawing everything.
      r.x = 0;
      r.w = cam->pixelWidth();
    }
    cam->dirty.Add(r);
    if (!cam->cacheFinishedElements) continue;
    cam->changedThisFrame = true;
    if (key < cam->changedFrom) cam->changedFrom = key;
    if (key < cam->boundary) cam->baseDirty.Add(r);
  }
}

void RenderSystem::ProcessChanges() {
  for (Camera* cam : scene_.cameras()) {
    auto target = cam->targetTexture();
    if (!target) continue;
    Vec3 p = cam->gameObject().position();
    float fov = cam->fieldOfView();
    bool moved = !(p == cam->seenPosition) || fov != cam->seenFov;
    cam->seenPosition = p;
    cam->seenFov = fov;
    bool differs = !cam->viewKnown || !(p == cam->renderedPosition) || fov != cam->renderedFov;
    if (!differs) {
      if (cam->viewPending) {  // back where it was drawn: the picture is right as it is
        cam->viewPending = false;
        target->displayTransformed = false;
        target->displayTransform = {};
        target->damage().AddAll();
        // Except for what changed meanwhile: those areas were taken in the view away from here.
        if (!cam->dirty.empty()) cam->dirty.AddAll();
      }
      continue;
    }
    if (cam->previewViewChanges && cam->viewKnown) {
      cam->restFrames = moved ? 0 : cam->restFrames + 1;
      if (cam->restFrames < Camera::kViewRestFrames) {
        // Show the last picture moved and scaled to the present view, drawn for the canvas
        // plane one unit in front of the camera.
        double s0 = cam->PixelsPerUnit(1) *
                    std::tan(double(fov) * 0.5 * 3.14159265358979323846 / 180.0) /
                    std::tan(double(cam->renderedFov) * 0.5 * 3.14159265358979323846 / 180.0);
        double s1 = cam->PixelsPerUnit(1);
        double k = s1 / s0, w = cam->pixelWidth() * 0.5, h = cam->pixelHeight() * 0.5;
        Vec3 c0 = cam->renderedPosition;
        target->displayTransform = {k,
                                    0,
                                    0,
                                    k,
                                    w - k * w + s1 * (double(c0.x) - p.x),
                                    h - k * h - s1 * (double(c0.y) - p.y)};
        target->displayTransformed = true;
        target->damage().AddAll();
        cam->viewPending = true;
        continue;
      }
    }
    // Draw everything for the new view.
    cam->dirty.SetBounds({0, 0, cam->pixelWidth(), cam->pixelHeight()});
    cam->dirty.AddAll();
    cam->viewKnown = true;
    cam->renderedPosition = p;
    cam->renderedFov = fov;
    cam->viewPending = false;
    cam->restFrames = 0;
    cam->baseValid = false;
    if (target->displayTransformed) {
      target->displayTransformed = false;
      target->displayTransform = {};
      target->damage().AddAll();
    }
  }
  // What a removed renderer leaves may lie anywhere in the drawing order.
  for (auto& lost : scene_.lostAreas()) AddBoxToCameras(lost.box, lost.z, SortKey::Lowest());
  scene_.lostAreas().clear();

  // Sprites whose texture was re-applied changed as a whole.
  for (Renderer* r : scene_.renderers())
    if (auto* s = dynamic_cast<SpriteRenderer*>(r))
      if (s->sprite().texture && s->sprite().texture->version() != s->drawnTextureVersion &&
          s->visible())
        s->MarkChanged();

  std::vector<Box> partial;
  for (Renderer* r : scene_.changedRenderers()) {
    bool vis = r->visible();
    Box now = vis ? r->WorldBounds() : Box{};
    float z = r->ContentZ();
    const SortKey key = r->sortKey();
    if (r->fullChange || r->drawn.z != z || vis != r->drawn.visible || !(r->drawn.key == key)) {
      if (r->drawn.visible) AddBoxToCameras(r->drawn.box, r->drawn.z, r->drawn.key);
      if (vis) AddBoxToCameras(now, z, key);
      std::vector<Box> ignore;
      r->CollectLocalDamage(ignore);
    } else if (vis) {
      partial = std::move(r->localDamage);
      r->CollectLocalDamage(partial);
      const Affine2& m = r->gameObject().worldMatrix();
      for (auto& b : partial) AddBoxToCameras(b.Transformed(m), z, key);
      partial.clear();
    }
    r->drawn = {vis, now, z, key};
    r->pending = false;
    r->fullChange = false;
    r->localDamage.clear();
  }
  scene_.changedRenderers().clear();
}

void RenderSystem::SortIfNeeded() {
  if (!scene_.renderOrderDirty) return;
  sorted_ = scene_.renderers();
  std::stable_sort(sorted_.begin(), sorted_.end(), [](Renderer* a, Renderer* b) {
    if (a->sortingLayer() != b->sortingLayer()) return a->sortingLayer() < b->sortingLayer();
    if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
    return a->serialForOrder() < b->serialForOrder();
  });
  scene_.renderOrderDirty = false;
}

void RenderSystem::RenderCameras() {
  for (Camera* cam : std::vector<Camera*>(scene_.cameras()))
    if (cam->isActiveAndEnabled() && cam->targetTexture()) RenderCamera(*cam);
}

size_t RenderSystem::FirstAtOrAfter(const SortKey& key) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                             [](const Renderer* r, const SortKey& k) { return r->sortKey() < k; });
  return size_t(it - sorted_.begin());
}

void RenderSystem::DrawRange(cairo_t* cr, Camera& cam, const IRect& rect, size_t from, size_t to) {
  const Vec3 cp = cam.gameObject().position();
  Box deviceRect;
  deviceRect.Add(rect.x, rect.y);
  deviceRect.Add(rect.right(), rect.bottom());
  for (size_t i = from; i < to; ++i) {
    Renderer* r = sorted_[i];
    if (!r->drawn.visible) continue;
    double depth = double(r->drawn.z) - cp.z;
    if (depth < cam.nearClipPlane || depth > cam.farClipPlane) continue;
    Affine2 w2d = cam.WorldToDevice(depth);
    Box d = r->drawn.box.Transformed(w2d);
    d.Grow(2);
    if (!d.Intersects(deviceRect)) continue;
    r->Draw(cr, w2d * r->gameObject().worldMatrix());
    ++stats_.renderersDrawn;
  }
}

namespace {

// Fills `rect` of the surface under `cr` with the camera's background and clips to it.
void ClearTo(cairo_t* cr, const IRect& rect, const Color& bg) {
  cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

}  // namespace

void RenderSystem::UpdateBase(Camera& cam) {
  const int w = cam.pixelWidth(), h = cam.pixelHeight();
  if (!cam.base || cairo_image_surface_get_width(cam.base) != w ||
      cairo_image_surface_get_height(cam.base) != h) {
    if (cam.base) cairo_surface_destroy(cam.base);
    cam.base = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cam.baseValid = false;
  }
  const IRect all{0, 0, w, h};
  cam.baseDirty.SetBounds(all);
  cairo_t* cr = cairo_create(cam.base);
  if (!cam.baseValid) {
    // Drawn anew: everything but the last visible element in view, which is the one most likely
    // to change next (the stroke just drawn, for an undo).
    cam.boundary = SortKey::Lowest();
    const Vec3 cp = cam.gameObject().position();
    Box view;
    view.Add(0, 0);
    view.Add(w, h);
    for (size_t i = sorted_.size(); i-- > 0;) {
      Renderer* r = sorted_[i];
      if (!r->drawn.visible) continue;
      double depth = double(r->drawn.z) - cp.z;
      if (depth < cam.nearClipPlane || depth > cam.farClipPlane) continue;
      if (!r->drawn.box.Transformed(cam.WorldToDevice(depth)).Intersects(view)) continue;
      cam.boundary = r->sortKey();
      break;
    }
    cam.baseDirty.AddAll();
    cam.baseValid = true;
  }
  const size_t boundary = FirstAtOrAfter(cam.boundary);
  for (const IRect& rect : cam.baseDirty.rects()) {
    cairo_save(cr);
    ClearTo(cr, rect, cam.backgroundColor);
    DrawRange(cr, cam, rect, 0, boundary);
    cairo_restore(cr);
  }
  cam.baseDirty.Clear();
  // Elements before the first one that changed now are finished: they join the picture.
  if (cam.changedThisFrame && cam.boundary < cam.changedFrom) {
    // Drawn over the picture unclipped, so that their edges come out as in a full draw.
    DrawRange(cr, cam, all, boundary, FirstAtOrAfter(cam.changedFrom));
    cam.boundary = cam.changedFrom;
  }
  cairo_destroy(cr);
  cairo_surface_flush(cam.base);
}

void RenderSystem::RenderCamera(Camera& cam) {
  auto target = cam.targetTexture();
  // While the view moves the old picture is shown transformed; changes wait for the redraw.
  if (!target || cam.dirty.empty() || cam.viewPending) return;
  SortIfNeeded();
  size_t from = 0;
  if (cam.cacheFinishedElements) {
    UpdateBase(cam);
    from = FirstAtOrAfter(cam.boundary);
  }
  cairo_t* cr = cairo_create(target->surface());
  for (const IRect& rect : cam.dirty.rects()) {
    cairo_save(cr);
    ClearTo(cr, rect, cam.backgroundColor);
    if (cam.cacheFinishedElements) {
      // The finished elements as they were drawn, then the ones still changing over them.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, cam.base, 0, 0);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    DrawRange(cr, cam, rect, from, sorted_.size());
    cairo_restore(cr);
    target->damage().Add(rect);
    stats_.pixelsRedrawn += rect.area();
  }
  cairo_destroy(cr);
  cairo_surface_flush(target->surface());
  target->Touch();
  cam.dirty.Clear();
  cam.changedThisFrame = false;
  cam.changedFrom = SortKey::Highest();
  ++stats_.camerasRendered;
  for (auto& c : cam.gameObject().components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()))
      if (b->isActiveAndEnabled()) b->OnPostRender(cam);
}

}  // namespace engine
