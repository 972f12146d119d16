// Dirty-area rendering of cameras and the kept pictures of render groups. Main thread only.
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/render/render_group.h"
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

Box BoxOf(const IRect& r) {
  Box b;
  b.Add(r.x, r.y);
  b.Add(r.right(), r.bottom());
  return b;
}

// Whether `cam` sees `r` within `deviceArea` (its drawn extent grown by `grow` pixels), and the
// camera's world-to-device transform at the renderer's depth.
bool Sees(const Camera& cam, const Renderer& r, const Box& deviceArea, double grow, Affine2& w2d) {
  if (!r.drawn.visible) return false;
  const double depth = double(r.drawn.z) - cam.gameObject().position().z;
  if (depth < cam.nearClipPlane || depth > cam.farClipPlane) return false;
  w2d = cam.WorldToDevice(depth);
  Box d = r.drawn.box.Transformed(w2d);
  d.Grow(grow);
  return d.Intersects(deviceArea);
}

// The target shows its picture as it was drawn, not moved and scaled for a view on its way.
void ShowAsDrawn(RenderTarget& target) {
  target.displayTransformed = false;
  target.displayTransform = {};
  // Nothing moved and scaled is still nothing (an unused layer).
  if (!target.showsNothing()) target.damage().AddAll();
}

// Whole rows of a rectangle: cairo rounds the antialiased edges of a stroke by where a clip cuts
// it sideways, so only rows cut across give exactly the pixels of drawing everything.
IRect WholeRows(IRect r, int width) {
  if (r.empty()) return r;
  r.x = 0;
  r.w = width;
  return r;
}

bool Near(const Affine2& a, const Affine2& b) {
  constexpr double kEps = 1e-6;  // device pixels
  return std::fabs(a.xx - b.xx) < kEps && std::fabs(a.yx - b.yx) < kEps &&
         std::fabs(a.xy - b.xy) < kEps && std::fabs(a.yy - b.yy) < kEps &&
         std::fabs(a.x0 - b.x0) < kEps && std::fabs(a.y0 - b.y0) < kEps;
}

bool SameBox(const Box& a, const Box& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  constexpr double kEps = 1e-7;  // world units: the rounding of a group moved far away and back
  return std::fabs(a.x0 - b.x0) < kEps && std::fabs(a.y0 - b.y0) < kEps &&
         std::fabs(a.x1 - b.x1) < kEps && std::fabs(a.y1 - b.y1) < kEps;
}

bool IsClear(const Color& c) {
  return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
}

// Fills `rect` of the surface under `cr` with `bg` and clips to it. A surface that holds only
// zeros is left as it is for a transparent background: the fill would change nothing.
void FillWith(cairo_t* cr, const Color& bg) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void ClearTo(cairo_t* cr, const IRect& rect, const Color& bg, bool blank = false) {
  cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
  cairo_clip(cr);
  if (blank && IsClear(bg)) return;
  FillWith(cr, bg);
}

// Whether `target`, once it shows `next` instead (null: nothing), differs from what it showed
// only within the camera's dirty areas, so that its viewers recompose those areas alone (an undo
// that leaves a page's kept picture or its read-back picture on show). That holds when it showed
// its own picture as drawn for this view, up to date but there, or `next` itself; not when it
// showed a picture moved and scaled for a view on its way, or another picture.
bool ChangesOnlyDirty(RenderTarget& target, cairo_surface_t* next) {
  if (target.displayTransformed) return false;
  if (target.showsOther()) return next && target.surface() == next;
  if (target.blank) return !next;  // nothing on show, and nothing after
  return true;
}

}  // namespace

RenderSystem::~RenderSystem() = default;

RenderSystem::GroupView::~GroupView() {
  if (picture) cairo_surface_destroy(picture);
}

int RenderSystem::keptGroupPictures() const {
  int n = 0;
  for (auto& [serial, g] : groups_)
    for (auto& v : g.views) n += v->picture != nullptr;
  return n;
}

void RenderSystem::InvalidateGroup(uint64_t group, const Box& box, SortKey key) {
  if (!group || box.empty()) return;
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  for (auto& v : it->second.views) {
    IRect r = WholeRows(
        IRect::Covering(box.Transformed(v->toDevice), 2).Intersect({0, 0, v->width, v->height}),
        v->width);
    if (r.empty()) continue;
    v->changed = true;
    if (key < v->changedFrom) v->changedFrom = key;
    if (key < v->boundary) v->dirty.Add(r);
  }
}

void RenderSystem::AddBoxToCameras(const Box& box, float z) {
  for (Camera* cam : scene_.cameras()) {
    if (!cam->targetTexture()) continue;
    IRect r = DeviceRect(*cam, box, z);
    if (cam->cacheFinishedElements) r = WholeRows(r, cam->pixelWidth());
    if (!r.empty()) cam->dirty.Add(r);
  }
}

void RenderSystem::StartNewView(Camera& cam) {
  auto target = cam.targetTexture();
  cam.dirty.SetBounds({0, 0, cam.pixelWidth(), cam.pixelHeight()});
  cam.dirty.AddAll();
  cam.viewKnown = true;
  cam.renderedPosition = cam.gameObject().position();
  cam.renderedFov = cam.fieldOfView();
  cam.viewPending = false;
  cam.restFrames = 0;
  if (target && target->displayTransformed) ShowAsDrawn(*target);
}

void RenderSystem::ProcessChanges() {
  ++frame_;
  std::vector<Camera*> preparing;
  // Groups whose object is gone are forgotten, hidden ones keep no pictures.
  for (auto it = groups_.begin(); it != groups_.end();) {
    SceneObject* root = it->second.root.get();
    if (!root || !root->activeInHierarchy()) {
      it = groups_.erase(it);
    } else {
      ++it;
    }
  }
  for (Camera* cam : scene_.cameras()) {
    auto target = cam->targetTexture();
    if (!target) continue;
    target->AgeSpare();
    Vec3 p = cam->gameObject().position();
    float fov = cam->fieldOfView();
    bool moved = !(p == cam->seenPosition) || fov != cam->seenFov;
    cam->seenPosition = p;
    cam->seenFov = fov;
    bool differs = !cam->viewKnown || !(p == cam->renderedPosition) || fov != cam->renderedFov;
    if (!differs) {
      if (cam->viewPending) {  // back where it was drawn: the picture is right as it is
        cam->viewPending = false;
        ShowAsDrawn(*target);
        // Except for what changed meanwhile: those areas were taken in the view away from here.
        if (!cam->dirty.empty()) cam->dirty.AddAll();
      }
      continue;
    }
    if (cam->previewViewChanges && cam->viewKnown) {
      cam->restFrames = moved ? 0 : cam->restFrames + 1;
      if (cam->restFrames >= Camera::kViewRestFrames && cam->cacheFinishedElements &&
          cam->viewPending) {
        // Rested: the pictures of the new view are drawn a band a frame, the old picture moved
        // and scaled stays meanwhile.
        preparing.push_back(cam);
        continue;
      }
      if (cam->restFrames < Camera::kViewRestFrames) {
        // Show the last picture moved and scaled to the present view, drawn for the canvas
        // plane one unit in front of the camera.
        double s0 = cam->PixelsPerUnit(1) *
                    std::tan(double(fov) * 0.5 * 3.14159265358979323846 / 180.0) /
                    std::tan(double(cam->renderedFov) * 0.5 * 3.14159265358979323846 / 180.0);
        double s1 = cam->PixelsPerUnit(1);
        double k = s1 / s0, w = cam->pixelWidth() * 0.5, h = cam->pixelHeight() * 0.5;
        Vec3 c0 = cam->renderedPosition;
        const Affine2 shown{k,
                            0,
                            0,
                            k,
                            w - k * w + s1 * (double(c0.x) - p.x),
                            h - k * h - s1 * (double(c0.y) - p.y)};
        // A frame of the rest that shows the picture where it showed it already changes
        // nothing on the screen.
        const Affine2& was = target->displayTransform;
        if (!target->displayTransformed || shown.xx != was.xx || shown.yy != was.yy ||
            shown.xy != was.xy || shown.yx != was.yx || shown.x0 != was.x0 || shown.y0 != was.y0)
          target->damage().AddAll();
        target->displayTransform = shown;
        target->displayTransformed = true;
        cam->viewPending = true;
        continue;
      }
    }
    StartNewView(*cam);
  }
  // What a removed renderer leaves may lie anywhere in the drawing order of its group.
  for (auto& lost : scene_.lostAreas()) {
    AddBoxToCameras(lost.box, lost.z);
    InvalidateGroup(lost.group, lost.groupBox, SortKey::Lowest());
  }
  scene_.lostAreas().clear();

  // Sprites whose texture was re-applied changed as a whole.
  for (Renderer* r : scene_.shownSprites()) {
    auto* s = static_cast<SpriteRenderer*>(r);
    // Once per version: a sprite with nothing to paint is never drawn, so drawing cannot be
    // what takes the version in.
    if (s->sprite().texture && s->sprite().texture->version() != s->drawnTextureVersion &&
        s->visible()) {
      s->drawnTextureVersion = s->sprite().texture->version();
      s->MarkChanged();
    }
  }

  std::vector<Box> partial;
  for (Renderer* r : scene_.changedRenderers()) {
    bool vis = r->visible();
    Box now = vis ? r->WorldBounds() : Box{};
    float z = r->ContentZ();
    const SortKey key = r->sortKey();
    // The group it belongs to, and where it lies in the group's own coordinates.
    const SceneObject* root = nullptr;
    if (auto* g = r->gameObject().GetComponentInParent<RenderGroup>()) root = &g->gameObject();
    const uint64_t group = root ? root->serial() : 0;
    const Affine2 toGroup =
        root ? root->worldMatrix().Inverse() * r->gameObject().worldMatrix() : Affine2{};
    const Box groupBox = vis && root ? r->LocalBounds().Transformed(toGroup) : Box{};
    // A page put away and brought back hides and shows its whole group: the group's pictures
    // are not drawn meanwhile (UpdateView waits for the group to be shown), so a member that
    // comes back as it went needs nothing drawn again there. Anything else that happens to it
    // while hidden takes it out of the pictures after all.
    // A sprite's pixels count as its look: a texture filled anew while hidden is a change.
    const auto* sprite = dynamic_cast<const SpriteRenderer*>(r);
    const bool samePixels = !sprite || !sprite->sprite().texture ||
                            sprite->sprite().texture->version() == sprite->drawnTextureVersion;
    const bool sameAsDrawn = !r->lookChange && samePixels && r->drawn.z == z &&
                             r->drawn.key == key && group == r->drawn.group;
    bool keepPictures = false;
    if (r->hiddenWithGroup && !vis && !sameAsDrawn) {
      InvalidateGroup(r->drawn.group, r->drawn.groupBox, r->drawn.key);
      r->hiddenWithGroup = false;
    } else if (r->hiddenWithGroup && vis) {
      keepPictures = sameAsDrawn && SameBox(groupBox, r->drawn.groupBox);
      if (!keepPictures) InvalidateGroup(r->drawn.group, r->drawn.groupBox, r->drawn.key);
      r->hiddenWithGroup = false;
    } else if (!vis && r->drawn.visible && root && !root->activeInHierarchy() && sameAsDrawn) {
      keepPictures = true;
      r->hiddenWithGroup = true;
    }
    if (r->lookChange || r->activityChange || vis != r->drawn.visible || !(r->drawn.key == key) ||
        group != r->drawn.group) {
      for (uint64_t g : {group, r->drawn.group})
        if (auto it = groups_.find(g); g && it != groups_.end())
          it->second.lookChangedAt = stepped_;
    }
    if (r->fullChange || r->drawn.z != z || vis != r->drawn.visible || !(r->drawn.key == key)) {
      if (r->drawn.visible) AddBoxToCameras(r->drawn.box, r->drawn.z);
      // A member that arrives with pictures of its views drawn elsewhere (the fixed view and a
      // zoomed one) marks its areas once those pictures are taken (TakeAdoptions).
      bool adopted = false;
      if (vis && !r->drawn.visible)
        while (Adoption* adoption = AdoptionFor(*r)) adoption->taken = adopted = true;
      if (vis && !adopted) AddBoxToCameras(now, z);
      // Only a group moved as a whole (or hidden and shown again as one) leaves its pictures as
      // they are.
      if (!keepPictures && (r->lookChange || vis != r->drawn.visible || !(r->drawn.key == key) ||
                            group != r->drawn.group || !SameBox(groupBox, r->drawn.groupBox))) {
        if (r->drawn.visible) InvalidateGroup(r->drawn.group, r->drawn.groupBox, r->drawn.key);
        if (vis && !r->hiddenWithGroup) InvalidateGroup(group, groupBox, key);
      }
      std::vector<Box> ignore;
      r->CollectLocalDamage(ignore);
    } else if (vis) {
      partial = std::move(r->localDamage);
      r->CollectLocalDamage(partial);
      const Affine2& m = r->gameObject().worldMatrix();
      for (auto& b : partial) {
        AddBoxToCameras(b.Transformed(m), z);
        InvalidateGroup(group, b.Transformed(toGroup), key);
      }
      partial.clear();
    }
    // While hidden with its group it keeps the place its group's pictures hold it at.
    r->drawn = {vis, now, z, key, group, r->hiddenWithGroup ? r->drawn.groupBox : groupBox};
    if (vis != r->shown && dynamic_cast<SpriteRenderer*>(r)) {
      r->shown = vis;
      if (vis)
        scene_.shownSprites().push_back(r);
      else
        EraseValue<Renderer*>(scene_.shownSprites(), r);
    }
    r->lookChange = false;
    r->activityChange = false;
    r->pending = false;
    r->fullChange = false;
    r->localDamage.clear();
  }
  scene_.changedRenderers().clear();
  TakeAdoptions();
  for (Camera* cam : preparing) {
    bool blank = true;
    if (!PrepareViews(*cam, &blank)) continue;
    // Showing the new view draws the camera's whole picture anew, and the screen over it: that
    // frame draws no more strokes than what is left after it, or it waits for the next frame.
    // A view of nothing but blank pictures shows nothing, which costs nothing.
    const int showWork = blank ? 0 : ShowWork(*cam);
    if (work_left_ < showWork && drewNewView_ == stepped_) continue;
    work_left_ = std::max(work_left_ - showWork, 0);
    drewNewView_ = stepped_;
    stats_.newViewWork += showWork;
    StartNewView(*cam);
  }
  RefineStandIns();
  for (Camera* cam : scene_.cameras())
    if (cam->keepsGroupViews && cam->targetTexture() && !cam->dirty.empty()) KeepViews(*cam);
}

RenderSystem::Adoption::~Adoption() {
  if (picture) cairo_surface_destroy(picture);
}

void RenderSystem::AdoptPicture(Camera& cam, Renderer& member, cairo_surface_t* picture,
                                const IRect& changed) {
  auto a = std::make_unique<Adoption>();
  a->cam = &cam;
  a->member = &member;
  a->object = member.gameObject().ref();
  a->picture = picture;
  a->changed = changed;
  adoptions_.push_back(std::move(a));
}

RenderSystem::Adoption* RenderSystem::AdoptionFor(const Renderer& r) {
  for (auto& a : adoptions_)
    if (a->member == &r && a->object.get() == &r.gameObject() && !a->taken) return a.get();
  return nullptr;
}

void RenderSystem::TakeAdoptions() {
  if (adoptions_.empty()) return;
  // Handed over in this frame and not met (the member is hidden, or gone): nothing to take.
  auto waiting = std::move(adoptions_);
  adoptions_.clear();
  SortIfNeeded();
  struct Taken {
    Renderer* member;
    GroupView* view;
    IRect changed;
  };
  std::vector<Taken> taken;
  for (auto& a : waiting) {
    if (!a->taken) continue;
    Renderer& r = *a->member;
    const auto& cams = scene_.cameras();
    GroupView* v = nullptr;
    if (std::find(cams.begin(), cams.end(), a->cam) != cams.end() && r.drawn.group &&
        cairo_image_surface_get_width(a->picture) == a->cam->pixelWidth() &&
        cairo_image_surface_get_height(a->picture) == a->cam->pixelHeight()) {
      Renderer* only = OnlyGroupSeen(*a->cam);
      v = only && only->drawn.group == r.drawn.group ? ExistingView(*a->cam, r) : nullptr;
      // The picture stands for every member up to the new one: the view's own must have been
      // complete with the others, and the new one the last.
      if (v && (!v->complete() || !v->dirty.empty())) v = nullptr;
      if (v && !sorted_.empty()) {
        const auto last = std::find_if(sorted_.rbegin(), sorted_.rend(), [&](const Renderer* o) {
          return o->drawn.group == r.drawn.group;
        });
        if (*last != &r) v = nullptr;
      }
    }
    if (!v) {
      AddBoxToCameras(r.drawn.box, r.drawn.z);
      continue;
    }
    cairo_surface_destroy(v->picture);
    v->picture = std::exchange(a->picture, nullptr);
    v->boundary = PastLast(r.drawn.group);
    v->drawnAll = true;
    v->blank = false;
    v->changed = false;
    v->changedFrom = SortKey::Highest();
    v->usedAt = frame_;
    ++stats_.picturesAdopted;
    // The picture shows the sprite's pixels as they are: their version is taken in, so that the
    // next frame does not count them as new and draw the view anew.
    if (auto* sprite = dynamic_cast<SpriteRenderer*>(&r); sprite && sprite->sprite().texture)
      sprite->drawnTextureVersion = sprite->sprite().texture->version();
    taken.push_back({&r, v, a->changed});
  }
  // Cameras that show a view taken redraw the area that changed there; any other view of the
  // group draws the new member as usual. Once per member, whatever the number of its views.
  for (Camera* cam : scene_.cameras()) {
    if (!cam->targetTexture()) continue;
    for (size_t i = 0; i < taken.size(); ++i) {
      Renderer& r = *taken[i].member;
      if (std::any_of(taken.begin(), taken.begin() + ptrdiff_t(i),
                      [&](const Taken& t) { return t.member == &r; }))
        continue;
      const GroupView* seen = ExistingView(*cam, r);
      auto mine = std::find_if(taken.begin(), taken.end(),
                               [&](const Taken& t) { return t.member == &r && t.view == seen; });
      IRect rect = mine != taken.end()
                       ? mine->changed.Intersect({0, 0, cam->pixelWidth(), cam->pixelHeight()})
                       : DeviceRect(*cam, r.drawn.box, r.drawn.z);
      if (cam->cacheFinishedElements) rect = WholeRows(rect, cam->pixelWidth());
      if (!rect.empty()) cam->dirty.Add(rect);
    }
  }
}

std::vector<Renderer*> RenderSystem::GroupsSeenBy(const Camera& cam) {
  SortIfNeeded();
  IRect all{0, 0, cam.pixelWidth(), cam.pixelHeight()};
  const Box view = BoxOf(all);
  std::vector<Renderer*> first;
  Affine2 w2d;
  for (Renderer* r : sorted_) {
    const uint64_t g = r->drawn.group;
    if (!g || std::any_of(first.begin(), first.end(), [g](auto* f) { return f->drawn.group == g; }))
      continue;
    if (Sees(cam, *r, view, 0, w2d)) first.push_back(r);
  }
  return first;
}

void RenderSystem::KeepViews(Camera& cam) {
  for (Renderer* r : GroupsSeenBy(cam))
    if (GroupView* v = ViewFor(cam, *r)) v->kept = true;
  // The camera itself is never drawn: what it saw change is taken care of, and it counts as
  // drawn for the view it stands at, so that it is not made to draw everything anew.
  cam.dirty.Clear();
  cam.viewKnown = true;
  cam.renderedPosition = cam.gameObject().position();
  cam.renderedFov = cam.fieldOfView();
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

SortKey RenderSystem::PastLast(uint64_t group) const {
  auto last = std::find_if(sorted_.rbegin(), sorted_.rend(),
                           [group](const Renderer* r) { return r->drawn.group == group; });
  if (last == sorted_.rend()) return SortKey::Lowest();
  SortKey k = (*last)->sortKey();
  ++k.serial;
  return k;
}

size_t RenderSystem::FirstAtOrAfter(const SortKey& key) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                             [](const Renderer* r, const SortKey& k) { return r->sortKey() < k; });
  return size_t(it - sorted_.begin());
}

void RenderSystem::DrawRange(cairo_t* cr, Camera& cam, const IRect& rect, size_t from, size_t to,
                             uint64_t group, float z, bool* painted) {
  const Box deviceRect = BoxOf(rect);
  Affine2 w2d;
  for (size_t i = from; i < to; ++i) {
    Renderer* r = sorted_[i];
    if (group && (r->drawn.group != group || r->drawn.z != z)) continue;
    if (!Sees(cam, *r, deviceRect, 2, w2d)) continue;
    r->Draw(cr, w2d * r->gameObject().worldMatrix());
    ++stats_.renderersDrawn;
    if (painted && !r->PaintsNothing()) *painted = true;
  }
}

namespace {

// The transform from group `root` to the device pixels of `cam` for content at world depth z.
Affine2 GroupToDevice(const Camera& cam, const SceneObject& root, float z) {
  const double depth = double(z) - cam.gameObject().position().z;
  return cam.WorldToDevice(depth) * root.worldMatrix();
}

}  // namespace

RenderSystem::GroupView* RenderSystem::ExistingView(Camera& cam, const Renderer& r) {
  SceneObject* root = scene_.Get(r.drawn.group);
  auto it = groups_.find(r.drawn.group);
  if (!root || it == groups_.end()) return nullptr;
  const Affine2 toDevice = GroupToDevice(cam, *root, r.drawn.z);
  for (auto& v : it->second.views)
    if (v->width == cam.pixelWidth() && v->height == cam.pixelHeight() && v->z == r.drawn.z &&
        v->background == cam.backgroundColor && Near(v->toDevice, toDevice))
      return v.get();
  return nullptr;
}

RenderSystem::GroupView* RenderSystem::NearView(uint64_t group, const Affine2& toDevice, int w,
                                                int h, float z, const Color& bg) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return nullptr;
  for (auto& v : it->second.views) {
    const Affine2& m = v->toDevice;
    if (v->width != w || v->height != h || v->z != z || !(v->background == bg) || !v->complete())
      continue;
    const bool sameScale = Near({m.xx, m.yx, m.xy, m.yy, 0, 0},
                                {toDevice.xx, toDevice.yx, toDevice.xy, toDevice.yy, 0, 0});
    if (sameScale && std::fabs(m.x0 - toDevice.x0) < kStandInPixels &&
        std::fabs(m.y0 - toDevice.y0) < kStandInPixels)
      return v.get();
  }
  return nullptr;
}

RenderSystem::GroupView* RenderSystem::ScaledView(uint64_t group, const Affine2& toDevice, int w,
                                                  int h, float z, const Color& bg) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return nullptr;
  // The finished picture whose scale comes closest to the view's.
  const double want = std::fabs(toDevice.xx * toDevice.yy - toDevice.xy * toDevice.yx);
  GroupView* best = nullptr;
  double bestRatio = 0;
  for (auto& v : it->second.views) {
    if (v->width != w || v->height != h || v->z != z || !(v->background == bg) || !v->complete())
      continue;
    const Affine2& m = v->toDevice;
    const double have = std::fabs(m.xx * m.yy - m.xy * m.yx);
    if (have <= 0 || want <= 0) continue;
    const double ratio = std::max(have / want, want / have);
    if (!best || ratio < bestRatio) best = v.get(), bestRatio = ratio;
  }
  return best;
}

RenderSystem::GroupView* RenderSystem::FindView(Camera& cam, const Renderer& r,
                                                const GroupView* keep) {
  SceneObject* root = scene_.Get(r.drawn.group);
  if (!root) return nullptr;
  if (GroupView* v = ExistingView(cam, r)) {
    v->usedAt = frame_;
    return v;
  }
  const Affine2 toDevice = GroupToDevice(cam, *root, r.drawn.z);
  const int w = cam.pixelWidth(), h = cam.pixelHeight();
  GroupState& g = groups_[r.drawn.group];
  g.root = root->ref();
  if (g.views.size() >= kViewsPerGroup) {
    auto oldest = g.views.end();
    // The least recently used, never `keep`, and a kept one only when nothing else can go.
    auto worse = [](const GroupView& a, const GroupView& b) {
      return a.kept != b.kept ? !a.kept : a.usedAt < b.usedAt;
    };
    for (auto it = g.views.begin(); it != g.views.end(); ++it)
      if (it->get() != keep && (oldest == g.views.end() || worse(**it, **oldest))) oldest = it;
    if (oldest != g.views.end()) g.views.erase(oldest);
  }
  g.views.push_back(std::make_unique<GroupView>());
  GroupView* view = g.views.back().get();
  view->toDevice = toDevice;
  view->width = w;
  view->height = h;
  view->z = r.drawn.z;
  view->background = cam.backgroundColor;
  view->dirty.SetBounds({0, 0, w, h});
  view->usedAt = frame_;
  return view;
}

void RenderSystem::RefineStandIns() {
  std::erase_if(standIns_, [this](StandIn& s) {
    const auto& cams = scene_.cameras();
    SceneObject* root = scene_.Get(s.group);
    auto it = groups_.find(s.group);
    if (std::find(cams.begin(), cams.end(), s.cam) == cams.end() || !root || it == groups_.end())
      return true;
    // The camera moved on meanwhile: its view is drawn afresh when it is drawn.
    if (!Near(GroupToDevice(*s.cam, *root, s.z), s.toDevice)) {
      s.cam->dirty.AddAll();
      return true;
    }
    GroupView* own = nullptr;
    for (auto& v : it->second.views)
      if (v->z == s.z && Near(v->toDevice, s.toDevice)) own = v.get();
    if (!own) return true;
    UpdateView(*own, s.group, *s.cam, &work_left_);
    if (!own->complete()) return false;
    s.cam->dirty.AddAll();
    return true;
  });
}

int RenderSystem::ShowWork(const Camera& cam) {
  return int(std::min<long long>(1LL * cam.pixelWidth() * cam.pixelHeight() / kShowPixelsPerWork,
                                 kWorkPerFrame));
}

RenderSystem::GroupView* RenderSystem::ViewFor(Camera& cam, const Renderer& r) {
  GroupView* view = FindView(cam, r);
  if (view) UpdateView(*view, r.drawn.group, cam);
  return view;
}

bool RenderSystem::PrepareViews(Camera& cam, bool* blank) {
  std::vector<std::pair<uint64_t, GroupView*>> seen;
  bool complete = true;
  *blank = true;
  for (Renderer* r : GroupsSeenBy(cam)) {
    GroupView* v = FindView(cam, *r);
    seen.push_back({r->drawn.group, v});
    if (!v) continue;
    UpdateView(*v, r->drawn.group, cam, &work_left_);
    if (!v->complete()) complete = false;
    if (!v->blank) *blank = false;
  }
  if (!complete) return false;
  // The pictures of the views left behind go: the camera is drawn from the new ones now.
  for (auto& [g, v] : seen) {
    auto it = groups_.find(g);
    if (it == groups_.end() || !v) continue;
    std::erase_if(it->second.views, [&](auto& other) {
      return other.get() != v && !other->kept && other->usedAt < frame_;
    });
  }
  return true;
}

void RenderSystem::UpdateView(GroupView& v, uint64_t group, Camera& cam, int* budget) {
  // A hidden group's members are out of sight: drawing now would leave them out of a picture
  // that is kept for when they come back.
  if (SceneObject* root = scene_.Get(group); root && !root->activeInHierarchy()) return;
  if (v.complete() && v.dirty.empty() && !v.changed) return;
  const IRect all{0, 0, v.width, v.height};
  const Box view = BoxOf(all);
  // A member of the group drawn in the picture, inside the view.
  auto inView = [&](const Renderer* r) {
    Affine2 w2d;
    return r->drawn.group == group && r->drawn.z == v.z && Sees(cam, *r, view, 0, w2d);
  };
  // The picture and its memory are made when something is first drawn into it: a view of a
  // group that puts no pixel down (an unused layer) takes no memory, and no frame maps any for
  // it.
  cairo_t* cr = nullptr;
  auto context = [&] {
    if (!cr) cr = cairo_create(PictureOf(v));
    return cr;
  };
  // Clearing a picture that holds only zeros to a transparent background changes nothing.
  const bool clearsNothing = v.blank && IsClear(v.background);
  bool painted = false;
  if (!v.started) {
    // Every member but the last one in view goes into the picture: that one is the most likely
    // to change next (the stroke just drawn, for an undo).
    auto last = std::find_if(sorted_.rbegin(), sorted_.rend(), inView);
    v.boundary = last != sorted_.rend() ? (*last)->sortKey() : SortKey::Lowest();
    v.started = true;
    v.progress = SortKey::Lowest();
    v.drawnAll = false;
    v.dirty.Clear();
    if (!clearsNothing) {
      cairo_save(context());
      ClearTo(cr, all, v.background, v.blank);
      cairo_restore(cr);
    }
  }
  // Members not drawn in yet are drawn as they are when their turn comes; changes there need
  // nothing. Changes among those drawn in are drawn again where they are.
  const size_t boundary = FirstAtOrAfter(v.boundary);
  const size_t progress = v.drawnAll ? boundary : FirstAtOrAfter(v.progress);
  if (progress > 0) {
    for (const IRect& rect : v.dirty.rects()) {
      cairo_save(context());
      ClearTo(cr, rect, v.background, v.blank);
      DrawRange(cr, cam, rect, 0, progress, group, v.z, &painted);
      cairo_restore(cr);
    }
  }
  v.dirty.Clear();
  if (!v.drawnAll) {
    // The next members in drawing order, each whole and unclipped (so that its edges come out
    // as in a full draw), as far as the budget goes; at least one a frame, so the pictures get
    // done.
    Affine2 w2d;
    size_t i = progress;
    for (; i < boundary; ++i) {
      Renderer* r = sorted_[i];
      if (r->drawn.group != group || r->drawn.z != v.z || !Sees(cam, *r, view, 2, w2d)) continue;
      // Drawing it would put no pixel down.
      if (r->PaintsNothing()) continue;
      const Affine2 toDevice = w2d * r->gameObject().worldMatrix();
      const int work = r->DrawWork(toDevice, view);
      if (budget && *budget < work && drewNewView_ == stepped_) break;
      // The first member put down in a clear picture (a page's read-back picture) lands on zeros.
      if (v.blank && !painted && IsClear(v.background))
        r->DrawOntoClear(context(), toDevice);
      else
        r->Draw(context(), toDevice);
      ++stats_.renderersDrawn;
      painted = true;
      if (budget) {
        *budget = std::max(*budget - work, 0);
        drewNewView_ = stepped_;
        stats_.newViewWork += work;
      }
    }
    v.drawnAll = i >= boundary;
    if (!v.drawnAll) v.progress = sorted_[i]->sortKey();
  }
  // Members before the first one that changed are finished, and so are all but the newest few
  // when many came at once (a page read back, a paste): they join the picture, drawn over it
  // unclipped so that their edges come out as in a full draw. While the picture is still being
  // drawn they are drawn in their turn.
  if (v.changed) {
    size_t to = v.boundary < v.changedFrom ? FirstAtOrAfter(v.changedFrom) : boundary;
    std::vector<size_t> above;
    for (size_t i = to; i < sorted_.size(); ++i)
      if (inView(sorted_[i])) above.push_back(i);
    if (above.size() > kMostChanging) to = above[above.size() - kMostChanging];
    if (to > boundary) {
      if (v.drawnAll) DrawRange(context(), cam, all, boundary, to, group, v.z, &painted);
      v.boundary = to < sorted_.size() ? sorted_[to]->sortKey() : PastLast(group);
    }
  }
  if (painted) v.blank = false;
  v.changed = false;
  v.changedFrom = SortKey::Highest();
  if (cr) cairo_destroy(cr);
  if (v.picture) cairo_surface_flush(v.picture);
}

cairo_surface_t* RenderSystem::PictureOf(GroupView& v) {
  if (!v.picture) v.picture = NewMappedSurface(v.width, v.height);
  return v.picture;
}

RenderSystem::Sight RenderSystem::WhatIsSeen(Camera& cam, cairo_surface_t** plain) {
  const Color& bg = cam.backgroundColor;
  if (bg.r != 0 || bg.g != 0 || bg.b != 0 || bg.a != 0) return Sight::Other;
  SortIfNeeded();
  const Box view = BoxOf({0, 0, cam.pixelWidth(), cam.pixelHeight()});
  Renderer* only = nullptr;
  Affine2 w2d, onlyToDevice;
  for (Renderer* r : sorted_) {
    if (!Sees(cam, *r, view, 2, w2d) || r->PaintsNothing()) continue;
    if (only) return Sight::Other;
    only = r;
    onlyToDevice = w2d * r->gameObject().worldMatrix();
  }
  if (!only) return Sight::Nothing;
  *plain = only->PlainPicture(onlyToDevice, cam.pixelWidth(), cam.pixelHeight());
  return *plain ? Sight::Plain : Sight::Other;
}

cairo_surface_t* RenderSystem::WholePicture(Camera& cam, bool* blank) {
  if (blank) *blank = false;
  if (!cam.cacheFinishedElements) return nullptr;
  ProcessChanges();
  SortIfNeeded();
  cairo_surface_t* plain = nullptr;
  if (WhatIsSeen(cam, &plain) == Sight::Plain) {
    cairo_surface_flush(plain);
    return plain;
  }
  Renderer* first = OnlyGroupSeen(cam);
  GroupView* v = first ? CompleteView(cam, *first) : nullptr;
  if (!v) return nullptr;
  if (blank) *blank = v->blank;
  return PictureOf(*v);
}

Renderer* RenderSystem::OnlyGroupSeen(Camera& cam) {
  const Box view = BoxOf({0, 0, cam.pixelWidth(), cam.pixelHeight()});
  // Everything the camera would draw must belong to one group, at one depth.
  Renderer* first = nullptr;
  Affine2 w2d;
  for (Renderer* r : sorted_) {
    if (!Sees(cam, *r, view, 2, w2d)) continue;
    if (!r->drawn.group) return nullptr;
    if (!first)
      first = r;
    else if (r->drawn.group != first->drawn.group || r->drawn.z != first->drawn.z)
      return nullptr;
  }
  return first;
}

RenderSystem::GroupView* RenderSystem::CompleteView(Camera& cam, const Renderer& first) {
  GroupView* v = ViewFor(cam, first);
  if (!v || !v->complete()) return nullptr;
  // The members from the boundary on join the picture, drawn unclipped as in a full draw.
  const size_t from = FirstAtOrAfter(v->boundary);
  if (from < sorted_.size()) {
    const IRect all{0, 0, cam.pixelWidth(), cam.pixelHeight()};
    cairo_t* cr = cairo_create(PictureOf(*v));
    bool painted = false;
    DrawRange(cr, cam, all, from, sorted_.size(), first.drawn.group, v->z, &painted);
    cairo_destroy(cr);
    if (painted) v->blank = false;
    v->boundary = PastLast(first.drawn.group);
  }
  if (v->picture) cairo_surface_flush(v->picture);
  return v;
}

void RenderSystem::DrawWithGroups(cairo_t* cr, Camera& cam, const IRect& rect, bool cleared,
                                  bool* painted) {
  const Box deviceRect = BoxOf(rect);
  bool drewAny = false;
  // The rectangle is filled with the background before anything is drawn over it, unless what
  // comes first is a group's picture, put down in place of everything there.
  auto clear = [&] {
    if (!cleared) FillWith(cr, cam.backgroundColor);
    cleared = true;
  };
  struct Placed {
    uint64_t group;
    GroupView* view;
  };
  std::vector<Placed> placed;
  Affine2 w2d;
  for (Renderer* r : sorted_) {
    if (!Sees(cam, *r, deviceRect, 2, w2d)) continue;
    if (uint64_t g = r->drawn.group) {
      auto it = std::find_if(placed.begin(), placed.end(), [g](auto& p) { return p.group == g; });
      GroupView* view = nullptr;
      if (it != placed.end()) {
        view = it->view;
      } else {
        // The group's finished members, where its first member stands in the drawing order:
        // from the picture of this view, or for a moment from one of a nearby view shifted by
        // whole pixels while this view's own is drawn a band a frame.
        double dx = 0, dy = 0;
        GroupView* own = ExistingView(cam, *r);
        GroupView* near = nullptr;
        // A picture of another scale standing in, with the transform from its pixels to this
        // view's.
        GroupView* scaled = nullptr;
        Affine2 scaledToHere;
        SceneObject* root = scene_.Get(g);
        if ((!own || !own->complete()) && cam.previewViewChanges && root) {
          const Affine2 toDevice = GroupToDevice(cam, *root, r->drawn.z);
          near = NearView(g, toDevice, cam.pixelWidth(), cam.pixelHeight(), r->drawn.z,
                          cam.backgroundColor);
          // A group that came into a view still being drawn anew (a page turned to while a
          // zoomed view is drawn by its budget) is shown for a moment from a finished picture
          // of another view, moved and scaled as a pinch shows it, rather than having every
          // member drawn in this frame.
          if (!near && own) {
            scaled = ScaledView(g, toDevice, cam.pixelWidth(), cam.pixelHeight(), r->drawn.z,
                                cam.backgroundColor);
            if (scaled) scaledToHere = toDevice * scaled->toDevice.Inverse();
          }
          if (near || scaled) {
            GroupView* other = near ? near : scaled;
            FindView(cam, *r, other);  // this view's own picture, drawn from the next frame on
            other->usedAt = frame_;
            if (near) {
              dx = std::round(toDevice.x0 - near->toDevice.x0);
              dy = std::round(toDevice.y0 - near->toDevice.y0);
            }
            if (std::none_of(standIns_.begin(), standIns_.end(),
                             [&](auto& s) { return s.cam == &cam && s.group == g; }))
              standIns_.push_back({&cam, g, toDevice, r->drawn.z});
          }
        }
        view = near ? near : scaled ? scaled : ViewFor(cam, *r);
        placed.push_back({g, view});
        // A blank picture adds nothing to the cleared rectangle.
        if (view && view->z == r->drawn.z && !view->blank) {
          *painted = true;
          cleared = true;
          cairo_set_operator(cr, drewAny ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
          cairo_set_source_surface(cr, view->picture, dx, dy);
          if (scaled) {
            const Affine2 m = scaledToHere.Inverse();  // this view's pixels to the picture's
            const cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
            cairo_pattern_set_matrix(cairo_get_source(cr), &cm);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
          }
          cairo_paint(cr);
          cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
          drewAny = true;
        }
      }
      if (view && r->drawn.z == view->z && r->sortKey() < view->boundary) continue;
    }
    clear();
    // Nothing drawn yet over a clear background: the rectangle holds zeros.
    if (!drewAny && IsClear(cam.backgroundColor))
      r->DrawOntoClear(cr, w2d * r->gameObject().worldMatrix());
    else
      r->Draw(cr, w2d * r->gameObject().worldMatrix());
    ++stats_.renderersDrawn;
    drewAny = true;
    if (!r->PaintsNothing()) *painted = true;
  }
  clear();
}

void RenderSystem::RenderCamera(Camera& cam) {
  auto target = cam.targetTexture();
  // While the view moves the old picture is shown transformed; changes wait for the redraw.
  if (!target || cam.dirty.empty() || cam.viewPending) return;
  SortIfNeeded();
  // Its own picture kept aside while it shows another misses what changed since.
  target->SpareStale(cam.dirty.rects());
  std::vector<IRect> seenChanges;
  bool seenChangesOnly = false;
  if (cam.cacheFinishedElements) {
    // Nothing to draw, or nothing but a picture as it is: the target shows nothing or that
    // picture itself, and its own memory goes until something is drawn.
    cairo_surface_t* plain = nullptr;
    const Sight sight = WhatIsSeen(cam, &plain);
    if (sight != Sight::Other) {
      const bool wasClear = target->showsNothing();
      const bool onlyDirty = ChangesOnlyDirty(*target, sight == Sight::Plain ? plain : nullptr);
      const std::vector<IRect> changed = onlyDirty ? cam.dirty.rects() : std::vector<IRect>{};
      if (onlyDirty) {
        // Its own picture is kept aside for a while: a redo draws the changed areas into it.
        // One that shows this already (or nothing, and nothing after) stays as it is.
        if (!target->showsOther() && !target->blank)
          target->ShowInsteadKeepingOwn(sight == Sight::Plain ? plain : nullptr, changed);
      } else if (sight == Sight::Plain)
        target->ShowInstead(plain);
      else
        target->ShowNothing();
      if (sight == Sight::Plain || !wasClear) {
        if (onlyDirty)
          for (const IRect& rect : changed) target->damage().Add(rect);
        else
          target->damage().AddAll();
        target->Touch();
      }
      cam.dirty.Clear();
      ++stats_.camerasRendered;
      RunPostRender(cam);
      return;
    }
    // Drawings nobody draws on, moved here whole: the target shows their kept picture itself.
    if (cam.showsKeptPictures && !target->displayTransformed) {
      Renderer* first = OnlyGroupSeen(cam);
      auto it = first ? groups_.find(first->drawn.group) : groups_.end();
      // A member that changed in this frame or the one before (a stroke still drawn on a page
      // just turned away) would be folded into the picture while it still changes; a picture
      // not drawn whole for this view yet (after a zoom) is left to the budget of new views.
      const GroupView* own = first ? ExistingView(cam, *first) : nullptr;
      const bool steady =
          it != groups_.end() && it->second.lookChangedAt + 1 < stepped_ && own && own->complete();
      if (GroupView* v = steady ? CompleteView(cam, *first) : nullptr) {
        cairo_surface_t* next = v->blank ? nullptr : v->picture;
        if (ChangesOnlyDirty(*target, next)) {
          // What it shows changes only there; its own picture is kept aside for a while.
          for (const IRect& rect : cam.dirty.rects()) target->damage().Add(rect);
          if (!target->showsOther() && !target->blank)
            target->ShowInsteadKeepingOwn(next, cam.dirty.rects());
        } else {
          target->damage().AddAll();
          if (!next)
            target->ShowNothing();
          else
            target->ShowInstead(next);
        }
        target->Touch();
        cam.dirty.Clear();
        ++stats_.camerasRendered;
        RunPostRender(cam);
        return;
      }
    }
    // Drawn into from now on: a picture of its own again, drawn whole when it was new. What it
    // showed until now (another picture, or nothing) is what it draws outside the areas that
    // changed, so its viewers redraw those areas only: the first stroke on a page read back
    // does not recompose the whole screen.
    // Its own picture kept aside (an undo showed another): drawn again where it is stale.
    if ((target->showsOther() || target->showsNothing()) && !target->TakeSpare(cam.dirty)) {
      seenChanges = cam.dirty.rects();
      seenChangesOnly = true;
      cam.dirty.AddAll();
    }
    target->PrepareToDraw();
  } else if (target->showsOther()) {
    target->DrawOwn();
    cam.dirty.AddAll();
  }
  cairo_t* cr = cairo_create(target->surface());
  for (const IRect& rect : cam.dirty.rects()) {
    cairo_save(cr);
    if (cam.cacheFinishedElements) {
      bool painted = false;
      cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
      cairo_clip(cr);
      // A target that holds only zeros needs no clearing to a transparent background.
      DrawWithGroups(cr, cam, rect, target->blank && IsClear(cam.backgroundColor), &painted);
      if (painted) target->blank = false;
    } else {
      ClearTo(cr, rect, cam.backgroundColor);
      DrawRange(cr, cam, rect, 0, sorted_.size());
      target->blank = false;
    }
    cairo_restore(cr);
    if (!seenChangesOnly) target->damage().Add(rect);
    stats_.pixelsRedrawn += rect.area();
  }
  cairo_destroy(cr);
  for (const IRect& rect : seenChanges) target->damage().Add(rect);
  cairo_surface_flush(target->surface());
  target->Touch();
  cam.dirty.Clear();
  ++stats_.camerasRendered;
  RunPostRender(cam);
}

void RenderSystem::RunPostRender(Camera& cam) {
  for (auto& c : cam.gameObject().components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()))
      if (b->isActiveAndEnabled()) b->OnPostRender(cam);
}

}  // namespace engine
