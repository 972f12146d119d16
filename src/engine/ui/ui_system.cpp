// Pointer event delivery and screen composition. Main thread only.
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/render/compose.h"

namespace engine {

namespace {
// Measured from the point of the press: a move by (4, 3) is 5 pixels and stays a press, one by
// (12, 0) starts a drag.
constexpr float kDragThresholdPx = 10;
}  // namespace

// All of the screen and of the backdrop starts out dirty, so the first Compose paints everything.
// The backdrop's own picture is made only when UpdateBackdrop first needs it.
UISystem::UISystem(Scene& scene, int w, int h)
    : scene_(scene), w_(w), h_(h), screen_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
  dirty_.SetBounds({0, 0, w, h});
  damage_.SetBounds({0, 0, w, h});
  backdrop_dirty_.SetBounds({0, 0, w, h});
  dirty_.AddAll();
  backdrop_dirty_.AddAll();
}

UISystem::~UISystem() {
  cairo_surface_destroy(screen_);
  if (backdrop_) cairo_surface_destroy(backdrop_);
}

// Rebuilds the drawing order when the scene has marked it stale. The walk is depth first, with an
// object's own graphics before those of its children and earlier siblings before later ones, so a
// higher index is drawn on top. Raycast and Compose both call this first.
void UISystem::SortIfNeeded() {
  if (!scene_.uiOrderDirty) return;
  // The old pointers are kept for comparison only and never followed, since a graphic in the old
  // list may be gone by now.
  std::vector<Graphic*> before;
  before.swap(ordered_);
  std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
    for (auto& c : o->components())
      if (auto* g = dynamic_cast<Graphic*>(c.get())) ordered_.push_back(g);
    for (auto* ch : o->children()) walk(ch);
  };
  // Only a root that itself has a Canvas is walked; the graphics under any other root are neither
  // drawn nor hit.
  for (auto* root : scene_.roots())
    if (root->GetComponent<Canvas>()) walk(root);
  scene_.uiOrderDirty = false;
  // Lets InOrder check a graphic with one lookup instead of a search.
  for (size_t i = 0; i < ordered_.size(); ++i) ordered_[i]->order = i;
  // The backdrop is composed anew only when its graphics are others or in another order (a
  // window opening above leaves it as it is). While the order of all graphics stays, the screen
  // shows the same whichever of them the backdrop holds (a layer switch moves one in or out).
  size_t count = 0;
  while (count < ordered_.size() && ordered_[count]->backdrop()) ++count;
  // The counts are compared first, so std::equal runs only when the old list is as long as the
  // range it is checked against.
  if (count != backdrop_count_ ||
      !std::equal(ordered_.begin(), ordered_.begin() + std::ptrdiff_t(count),
                  backdrop_list_.begin())) {
    backdrop_count_ = count;
    backdrop_list_.assign(ordered_.begin(), ordered_.begin() + std::ptrdiff_t(count));
    backdrop_dirty_.AddAll();
    if (ordered_ != before) dirty_.AddAll();
  }
}

// Marks the screen and, for a graphic of the backdrop, the kept picture too. InBackdrop reads the
// graphic's place in the order, so the order must be up to date before this is called.
void UISystem::AddDirty(const Graphic* g, const IRect& area) {
  dirty_.Add(area);
  // An area the screen lost (a graphic gone) leaves the backdrop as it is: a graphic of the
  // backdrop that goes changes its list, which composes it anew.
  if (g && InBackdrop(g)) backdrop_dirty_.Add(area);
}

// Goes through the order from its end, so the first match is the one drawn on top. Graphics that
// are disabled or take no pointers are passed over and let the point through to what lies below.
Graphic* UISystem::Raycast(Vec2 p) {
  SortIfNeeded();
  for (auto it = ordered_.rbegin(); it != ordered_.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
    RectTransform* rt = g->rectTransform();
    if (rt && rt->ContainsScreenPoint(p)) return g;
  }
  return nullptr;
}

bool UISystem::IsPointerOverGameObject(int fingerId) {
  // Looks the finger up with find, because indexing the map would create a state for a finger that
  // was never down.
  auto it = pointers_.find(fingerId);
  return it != pointers_.end() && it->second.overUI;
}

bool UISystem::IsPointerHeldByDrag(int fingerId) {
  auto it = pointers_.find(fingerId);
  // The target is set at the press, so a finger counts as held before it has moved far enough for
  // the drag to begin.
  return it != pointers_.end() && it->second.dragTarget.get() != nullptr;
}

void UISystem::ProcessPointers(const Input& input) {
  for (const Touch& t : input.touches()) {
    PointerState& st = pointers_[t.fingerId];
    PointerEventData e;
    e.pointerId = t.fingerId;
    e.position = t.position;
    e.delta = t.deltaPosition;
    // Cast anew for each touch, as a handler run for an earlier touch may have changed what lies
    // here.
    Graphic* hit = Raycast(t.position);
    SceneObject* hitObj = hit ? &hit->gameObject() : nullptr;
    st.overUI = hit != nullptr;

    // Enter and exit follow the finger.
    SceneObject* hovered = st.hovered.get();
    // The old object hears its exit before the new one its enter. Both are told whatever the
    // phase, so a finger that presses an object enters it first.
    if (hovered != hitObj) {
      if (hovered)
        if (auto* h = FindHandler<IPointerExitHandler>(hovered)) h->OnPointerExit(e);
      if (hitObj)
        if (auto* h = FindHandler<IPointerEnterHandler>(hitObj)) h->OnPointerEnter(e);
      st.hovered = hitObj ? hitObj->ref() : ObjectRef{};
    }

    switch (t.phase) {
      case TouchPhase::Began: {
        st.pressPosition = t.position;
        st.dragging = false;
        e.pressPosition = t.position;
        SceneObject* target = nullptr;
        if (hitObj) {
          // A down handler takes the press; a click handler is looked for only where there is
          // none. The target is the object that owns the handler, which need not be the one hit: a
          // press on an icon inside a button can belong to the button.
          if (auto* h = FindHandler<IPointerDownHandler>(hitObj)) {
            h->OnPointerDown(e);
            // The handler interface is no Component itself, so the cast goes across to the
            // Component side of the same object to reach its owner.
            target = &dynamic_cast<Component*>(h)->gameObject();
          } else if (auto* c = FindHandler<IPointerClickHandler>(hitObj)) {
            target = &dynamic_cast<Component*>(c)->gameObject();
          }
          // Looked up apart from the press target, so one object can take the press and another
          // the drag.
          if (auto* d = FindHandler<IDragHandler>(hitObj))
            st.dragTarget = dynamic_cast<Component*>(d)->gameObject().ref();
          else
            st.dragTarget = {};
        } else {
          st.dragTarget = {};
        }
        // Held as a reference that is asked again at the lift, so an object destroyed in between
        // gets no further events.
        st.pressed = target ? target->ref() : ObjectRef{};
        break;
      }
      case TouchPhase::Moved: {
        e.pressPosition = st.pressPosition;
        SceneObject* dt = st.dragTarget.get();
        if (!dt) break;
        auto* h = FindHandler<IDragHandler>(dt);
        if (!h) break;
        // The distance counts from the press point, so many small moves add up. Once begun, the
        // drag goes on even when the finger comes back within the threshold, and the frame that
        // begins it also delivers its first OnDrag.
        if (!st.dragging && (t.position - st.pressPosition).magnitude() >= kDragThresholdPx) {
          st.dragging = true;
          e.dragging = true;
          h->OnBeginDrag(e);
        }
        if (st.dragging) {
          e.dragging = true;
          h->OnDrag(e);
        }
        break;
      }
      case TouchPhase::Ended:
      case TouchPhase::Canceled: {
        e.pressPosition = st.pressPosition;
        e.dragging = st.dragging;
        SceneObject* pressed = st.pressed.get();
        // The up event goes to the object that took the press, wherever the finger lifts. A
        // canceled touch gives an up but no click.
        if (pressed) {
          if (auto* h = FindHandler<IPointerUpHandler>(pressed)) h->OnPointerUp(e);
          // A click: released over the object that took the press.
          if (t.phase == TouchPhase::Ended && hitObj) {
            auto* c = FindHandler<IPointerClickHandler>(hitObj);
            // Owners are compared, not the objects hit, so a press on a child and a lift on its
            // parent still make a click when the same object handles both.
            if (c && &dynamic_cast<Component*>(c)->gameObject() == pressed) c->OnPointerClick(e);
          }
        }
        // The end of a drag comes after the up and the click, and only if OnBeginDrag was sent.
        if (st.dragging)
          if (SceneObject* dt = st.dragTarget.get())
            if (auto* h = FindHandler<IDragHandler>(dt)) h->OnEndDrag(e);
        // A lifted finger hovers over nothing, so the object under it gets its exit here, before
        // the state is dropped.
        if (SceneObject* hv = st.hovered.get())
          if (auto* h = FindHandler<IPointerExitHandler>(hv)) h->OnPointerExit(e);
        // `st` refers into this entry and must not be used after the erase.
        pointers_.erase(t.fingerId);
        break;
      }
      default:
        break;
    }
  }
  // Forget fingers that vanished without an end.
  for (auto it = pointers_.begin(); it != pointers_.end();)
    it = input.FindTouch(it->first) ? std::next(it) : pointers_.erase(it);
}

// Turns a box with y up into pixels with y down: on a screen 100 high, y from 10 to 60 becomes 40
// to 90. An empty box gives an empty rectangle, so it marks nothing.
IRect UISystem::ToDevice(const Box& b) const {
  if (b.empty()) return {};
  Box d;
  d.Add(b.x0, h_ - b.y1);
  d.Add(b.x1, h_ - b.y0);
  return IRect::Covering(d, 1);
}

std::vector<IRect> UISystem::TakeScreenDamage() {
  // A copy, since the region is cleared before the list is returned.
  auto r = damage_.rects();
  damage_.Clear();
  return r;
}

void UISystem::DrawGraphics(cairo_t* cr, const IRect& rect, size_t from, size_t end) {
  // The graphics drawn over the whole rectangle start at the last opaque one that covers it
  // (the paper under the canvas): nothing before it shows.
  size_t first = end;
  // Runs down to and including `from`; the test comes before the decrement, so the unsigned index
  // never wraps, even when `from` is 0.
  for (size_t i = end; i-- > from;) {
    const Graphic* g = ordered_[i];
    // The box in device pixels, exactly (y down): it covers the rectangle's pixels whole.
    const Box& b = g->drawnBox;
    if (g->drawnVisible && g->Opaque() && !b.empty() && b.x0 <= rect.x && b.x1 >= rect.right() &&
        h_ - b.y1 <= rect.y && h_ - b.y0 >= rect.bottom()) {
      first = i;
      break;
    }
  }
  const bool fromCover = first != end;
  if (!fromCover) {
    first = from;
    // The clear colour is painted only when drawing starts from nothing. With a later start the
    // target already holds the picture below, which a paint would wipe out.
    if (from == 0) {
      cairo_set_source_rgb(cr, clearColor.r, clearColor.g, clearColor.b);
      cairo_paint(cr);
    }
  }
  const Affine2 screenToDevice{1, 0, 0, -1, 0, double(h_)};
  for (size_t i = fromCover ? FillUnderPicture(cr, rect, first, end) : first; i < end; ++i) {
    Graphic* g = ordered_[i];
    // Visibility and box are the ones Compose recorded, so what is drawn agrees with the areas it
    // marked.
    if (!g->drawnVisible) continue;
    if (!ToDevice(g->drawnBox).Intersects(rect)) continue;
    RectTransform* rt = g->rectTransform();
    g->Draw(cr, screenToDevice * rt->localToScreen(), rt->rect());
  }
}

void UISystem::UpdateBackdrop(const IRect& rect) {
  // The stale parts are collected before the rectangle is taken out of the region. Parts outside
  // the rectangle stay marked until the screen needs them.
  std::vector<IRect> stale;
  for (const IRect& d : backdrop_dirty_.rects())
    if (IRect part = d.Intersect(rect); !part.empty()) stale.push_back(part);
  if (stale.empty()) return;
  backdrop_dirty_.Subtract(rect);
  if (!backdrop_) backdrop_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
  cairo_t* cr = cairo_create(backdrop_);
  for (const IRect& part : stale) {
    cairo_save(cr);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_clip(cr);
    // Drawing starts at 0, so the clear colour fills whatever the backdrop's graphics leave open.
    DrawGraphics(cr, part, 0, backdrop_count_);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(backdrop_);
}

size_t UISystem::FillUnderPicture(cairo_t* cr, const IRect& rect, size_t first, size_t end) {
  if (!composeByHand || first >= end || !dynamic_cast<const Image*>(ordered_[first])) return first;
  cairo_surface_t* out = cairo_get_target(cr);
  // The rows are written straight into memory below, which only an image surface offers.
  if (cairo_surface_get_type(out) != CAIRO_SURFACE_TYPE_IMAGE) return first;
  for (size_t i = first + 1; i < end; ++i) {
    Graphic* g = ordered_[i];
    if (!g->drawnVisible || !ToDevice(g->drawnBox).Intersects(rect)) continue;
    auto* raw = dynamic_cast<RawImage*>(g);
    // Looks no further than the first graphic really drawn in the rectangle; if that is no raw
    // image, the usual drawing takes over.
    if (!raw) return first;
    RectTransform* rt = g->rectTransform();
    const Affine2 screenToDevice{1, 0, 0, -1, 0, double(h_)};
    float opacity = 1;
    cairo_surface_t* picture = raw->PixelForPixelPicture(screenToDevice * rt->localToScreen(),
                                                         rt->rect(), w_, h_, &opacity);
    if (!picture) return first;
    // The fill's colour as cairo makes it, from one pixel of it; the fill covers the rectangle
    // whole (DrawGraphics started from it), so every pixel under the picture is that one.
    Graphic* fill = ordered_[first];
    RectTransform* frt = fill->rectTransform();
    // The extra clip narrows the fill to a single pixel; the restore brings back the caller's
    // clip.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, 1, 1);
    cairo_clip(cr);
    fill->Draw(cr, screenToDevice * frt->localToScreen(), frt->rect());
    cairo_restore(cr);
    // cairo needs a flush before its pixels are touched directly and a mark afterwards, or it may
    // work with stale contents.
    cairo_surface_flush(out);
    cairo_surface_flush(picture);
    const int os = cairo_image_surface_get_stride(out),
              ps = cairo_image_surface_get_stride(picture);
    uint8_t* o = cairo_image_surface_get_data(out);
    const uint8_t* p = cairo_image_surface_get_data(picture);
    // Four bytes to a pixel: x = 10 starts 40 bytes into the row. Strides are in bytes too, hence
    // the sums on byte pointers before the casts.
    const size_t x4 = size_t(rect.x) * 4;
    const uint32_t paper = *reinterpret_cast<const uint32_t*>(o + size_t(rect.y) * os + x4);
    fill_row_.assign(size_t(rect.w), paper);
    // The faintness is worked out again only when the opacity differs from the last one; the
    // starting value of -1 makes the first use compute it.
    if (opacity != faint_opacity_) faint_opacity_ = opacity, faintness_ = FaintnessOf(opacity);
    for (int y = rect.y; y < rect.bottom(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(o + size_t(y) * os + x4);
      auto* over = reinterpret_cast<const uint32_t*>(p + size_t(y) * ps + x4);
      if (opacity >= 1)
        ComposeOverRow(fill_row_.data(), over, rect.w, row);
      else
        ComposeFaintOverRow(fill_row_.data(), over, faintness_, rect.w, row);
    }
    cairo_surface_mark_dirty_rectangle(out, rect.x, rect.y, rect.w, rect.h);
    // The graphics between the fill and this picture do not touch the rectangle, so the caller can
    // go on after the picture.
    return i + 1;
  }
  return first;
}

// Expects UpdateBackdrop to have run for the same rectangle, as it reads the backdrop's pixels
// directly. The result is at least 1 on success, so 0 can stand for failure, and nothing has been
// written to the screen in that case.
size_t UISystem::PictureOverBackdrop(const IRect& rect) {
  if (!composeByHand) return 0;
  for (size_t i = backdrop_count_; i < ordered_.size(); ++i) {
    Graphic* g = ordered_[i];
    if (!g->drawnVisible || !ToDevice(g->drawnBox).Intersects(rect)) continue;
    auto* raw = dynamic_cast<RawImage*>(g);
    if (!raw) return 0;
    RectTransform* rt = g->rectTransform();
    const Affine2 screenToDevice{1, 0, 0, -1, 0, double(h_)};
    cairo_surface_t* picture =
        raw->PixelForPixelPicture(screenToDevice * rt->localToScreen(), rt->rect(), w_, h_);
    if (!picture) return 0;
    cairo_surface_flush(picture);
    cairo_surface_flush(screen_);
    const int ps = cairo_image_surface_get_stride(picture),
              bs = cairo_image_surface_get_stride(backdrop_),
              ss = cairo_image_surface_get_stride(screen_);
    const uint8_t* over = cairo_image_surface_get_data(picture);
    const uint8_t* under = cairo_image_surface_get_data(backdrop_);
    uint8_t* out = cairo_image_surface_get_data(screen_);
    const size_t x4 = size_t(rect.x) * 4;
    for (int y = rect.y; y < rect.bottom(); ++y)
      ComposeOverRow(reinterpret_cast<const uint32_t*>(under + size_t(y) * bs + x4),
                     reinterpret_cast<const uint32_t*>(over + size_t(y) * ps + x4), rect.w,
                     reinterpret_cast<uint32_t*>(out + size_t(y) * ss + x4));
    cairo_surface_mark_dirty_rectangle(screen_, rect.x, rect.y, rect.w, rect.h);
    return i + 1;
  }
  return 0;
}

// First gathers what changed into dirty_, then repaints those rectangles one by one. The order is
// settled before anything else because AddDirty and the drawing both rely on it.
void UISystem::Compose() {
  SortIfNeeded();
  for (const Box& b : scene_.lostScreenAreas()) AddDirty(nullptr, ToDevice(b));
  scene_.lostScreenAreas().clear();
  for (Graphic* g : scene_.changedGraphics()) {
    // Both the old box and the new one are marked, so a graphic that moved is also wiped from
    // where it was. One that is hidden now marks only its old box.
    if (g->drawnVisible) AddDirty(g, ToDevice(g->drawnBox));
    RectTransform* rt = g->rectTransform();
    bool vis = g->isActiveAndEnabled() && rt;
    if (vis) {
      g->drawnBox = rt->ScreenBox();
      AddDirty(g, ToDevice(g->drawnBox));
    }
    g->drawnVisible = vis;
    g->pending = false;
  }
  scene_.changedGraphics().clear();

  // What the cameras redrew shows through the raw images that display their targets.
  std::vector<RenderTarget*> seen;
  for (Graphic* g : ordered_) {
    auto* raw = dynamic_cast<RawImage*>(g);
    if (!raw) continue;
    if (auto tex = raw->texture();
        tex && tex->version() != raw->drawnTextureVersion && g->drawnVisible)
      AddDirty(g, ToDevice(g->drawnBox));
    auto target = raw->renderTarget();
    if (!target || target->damage().empty()) continue;
    // Noted even when the image is hidden, so the target's damage is still cleared. The clearing
    // waits until after the loop, because several images may show the same target and each needs
    // to see it.
    seen.push_back(target.get());
    if (!g->drawnVisible) continue;
    RectTransform* rt = g->rectTransform();
    Box r = rt->rect();
    const Affine2& m = rt->localToScreen();
    // Units of the image per pixel of the target: 200 pixels shown over 100 units give 0.5, so
    // damage from x = 40 to 60 covers 20 to 30 from the left edge. The target's y runs down, so it
    // is taken off the top edge.
    double sx = (r.x1 - r.x0) / target->width(), sy = (r.y1 - r.y0) / target->height();
    for (const IRect& d : target->damage().rects()) {
      Box local;
      local.Add(r.x0 + d.x * sx, r.y1 - d.y * sy);
      local.Add(r.x0 + d.right() * sx, r.y1 - d.bottom() * sy);
      AddDirty(g, ToDevice(local.Transformed(m)));
    }
  }
  for (RenderTarget* t : seen) t->damage().Clear();

  // No graphic is a backdrop any more, so the picture is freed and marked stale as a whole; one
  // made later starts with undefined trust in none of its pixels.
  if (backdrop_count_ == 0 && backdrop_) {
    cairo_surface_destroy(backdrop_);
    backdrop_ = nullptr;
    backdrop_dirty_.AddAll();
  }
  if (dirty_.empty()) return;
  cairo_t* cr = cairo_create(screen_);
  for (const IRect& rect : dirty_.rects()) {
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
    cairo_clip(cr);
    size_t from = 0;
    if (backdrop_count_ > 0) {
      // The backdrop as it was composed, unless an opaque graphic above it covers the
      // rectangle whole (a bar): then nothing of it shows.
      bool covered = false;
      // When a cover is found, `from` stays 0: DrawGraphics finds a cover by the same test and
      // starts there. The stale backdrop below is left for later.
      for (size_t i = backdrop_count_; i < ordered_.size() && !covered; ++i) {
        const Graphic* g = ordered_[i];
        const Box& b = g->drawnBox;
        covered = g->drawnVisible && g->Opaque() && !b.empty() && b.x0 <= rect.x &&
                  b.x1 >= rect.right() && h_ - b.y1 <= rect.y && h_ - b.y0 >= rect.bottom();
      }
      if (!covered) {
        UpdateBackdrop(rect);
        from = PictureOverBackdrop(rect);
        if (from == 0) {
          // A plain copy that replaces the old pixels. The operator is set back at once, since the
          // graphics above must blend.
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_set_source_surface(cr, backdrop_, 0, 0);
          cairo_paint(cr);
          cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
          from = backdrop_count_;
        }
      }
    }
    DrawGraphics(cr, rect, from, ordered_.size());
    cairo_restore(cr);
    // Adds up over several calls until TakeScreenDamage collects it.
    damage_.Add(rect);
    pixels_composed_ += rect.area();
  }
  cairo_destroy(cr);
  cairo_surface_flush(screen_);
  dirty_.Clear();
}

}  // namespace engine
