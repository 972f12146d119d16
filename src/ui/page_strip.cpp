#include "ui/page_strip.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pomelu {

using engine::SceneObject;
using engine::Vec2;

namespace {

// Reference pixels. A page's picture is an eighth of the screen wide (large enough to tell
// drawings apart), its number under it.
constexpr float kThumbShareOfWidth = 1.0f / 8;
constexpr float kNumberHeight = 48;
constexpr float kNumberFont = 34;
constexpr float kPadding = 10;  // above the pictures and below the numbers
constexpr float kGap = 14;
constexpr float kFrame = 4;  // the highlight's width around the current page's picture

constexpr float kCarriedRise = 24;  // how far a carried picture stands above the row
constexpr float kBandHeight = 36;   // the waveform band under the page numbers

// The bar's touches: a tap jumps, a drag scrolls, a long press (or a drag up) on a thumbnail
// carries its page. A drag that ends over the bar is no tap.
class PageStripTouch : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerClickHandler,
                       public engine::IDragHandler {
 public:
  PageStrip* strip = nullptr;
  void OnPointerDown(engine::PointerEventData& e) override {
    if (strip) strip->PressAt(e.pointerId, strip->LocalX(e.position));
  }
  void OnPointerUp(engine::PointerEventData& e) override {
    if (strip) strip->ReleaseAt(e.pointerId, strip->LocalX(e.position));
  }
  void OnPointerClick(engine::PointerEventData& e) override {
    if (!strip || !strip->TakesTap() || e.dragging) return;
    strip->TapAt(strip->LocalX(e.position));
  }
  void OnBeginDrag(engine::PointerEventData& e) override {
    last_ = e.pressPosition.x;
    if (!strip) return;
    const engine::Vec2 d = e.position - e.pressPosition;
    strip->BeginDragAt(e.pointerId, d.y > std::abs(d.x));
  }
  void OnDrag(engine::PointerEventData& e) override {
    // A carried page follows the finger in Update (also while the finger rests); only an
    // uncarried drag scrolls the row.
    if (strip && !strip->carry.lifted) strip->DragBy(e.position.x - last_);
    last_ = e.position.x;
  }

 private:
  float last_ = 0;
};

// Three pages side by side, the middle one marked.
void StripIcon(cairo_t* cr, const engine::Box& rect, const engine::Color& c) {
  if (rect.empty() || c.a <= 0) return;
  const double side = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) * 0.5;
  const double cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
  const double w = side / 3.6, h = side * 0.8, gap = side / 9;
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_set_line_width(cr, std::max(1.0, side / 14));
  for (int k = -1; k <= 1; ++k) {
    cairo_rectangle(cr, cx + k * (w + gap) - w / 2, cy - h / 2, w, h);
    if (k == 0) cairo_fill_preserve(cr);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

float PageStripLayout::MaxOffset() const {
  return std::max(0.0f, pages * slot - view);
}

void PageStripLayout::Clamp() {
  offset = std::clamp(offset, 0.0f, MaxOffset());
}

void PageStripLayout::ScrollBy(float dx) {
  offset -= dx;
  Clamp();
}

void PageStripLayout::Reveal(int i) {
  if (i < 0 || i >= pages) return;
  if (i * slot < offset) offset = i * slot;
  if ((i + 1) * slot > offset + view) offset = (i + 1) * slot - view;
  Clamp();
}

int PageStripLayout::FirstVisible() const {
  return std::clamp(int(std::floor(offset / slot)), 0, std::max(pages - 1, 0));
}

int PageStripLayout::Capacity() const {
  return int(std::ceil(view / slot)) + 1;
}

int PageStripLayout::PageAt(float x) const {
  if (x < 0 || x > view) return -1;
  const int i = int(std::floor((x + offset) / slot));
  return i >= 0 && i < pages ? i : -1;
}

int PageStripLayout::ThumbnailAt(float x) const {
  const int i = PageAt(x);
  if (i < 0) return -1;
  const float within = x + offset - i * slot;
  return within >= gap / 2 && within <= slot - gap / 2 ? i : -1;
}

int PageStripLayout::PlaceAt(float x) const {
  if (pages <= 0) return -1;
  return std::clamp(int(std::floor((x + offset) / slot)), 0, pages - 1);
}

bool PageStrip::enabled() const {
  return painter && painter->engine().preferences().GetInt(kPreference, 0) != 0;
}

void PageStrip::SetEnabled(bool on) {
  if (!painter) return;
  engine::Preferences& prefs = painter->engine().preferences();
  prefs.SetInt(kPreference, on ? 1 : 0);
  prefs.Save();
}

void PageStrip::TapAt(float x) {
  if (!painter || !shown()) return;
  const int i = layout.PageAt(x);
  if (i >= 0) painter->JumpToPage(i);  // refused like every page operation during a write
}

float PageStrip::LocalX(engine::Vec2 screen) const {
  auto* rt = bar->GetComponent<engine::RectTransform>();
  return rt->ScreenToLocalPoint(screen).x - rt->rect().x0;
}

void PageStrip::PressAt(int finger, float x) {
  if (!painter || carry.finger >= 0) return;  // one finger carries at a time
  swallowTap_ = false;
  carry = Carry{};
  carry.finger = finger;
  carry.since = painter->engine().clock().time();
  carry.page = layout.ThumbnailAt(x);
  const PageObj* page = painter->pageView().page(carry.page);
  carry.pageId = page ? page->id() : 0;
  carry.x = x;
}

void PageStrip::BeginDragAt(int finger, bool up) {
  if (finger != carry.finger || carry.lifted) return;
  // Pulled up out of the row, a thumbnail is lifted at once; sideways the row scrolls.
  if (up && carry.page >= 0)
    Lift(carry.x);
  else
    carry.scrolls = true;
}

void PageStrip::ReleaseAt(int finger, float x) {
  if (finger != carry.finger) return;
  if (carry.lifted) {
    carry.x = x;
    carry.target = layout.PlaceAt(x);
    swallowTap_ = true;
    Drop();
    return;
  }
  carry = Carry{};
}

bool PageStrip::TakesTap() {
  const bool takes = !swallowTap_;
  swallowTap_ = false;
  return takes;
}

void PageStrip::Lift(float x) {
  const PageObj* page = painter ? painter->pageView().page(carry.page) : nullptr;
  if (!page || page->id() != carry.pageId) {
    carry.scrolls = true;  // the pages changed under the finger: the press only scrolls
    return;
  }
  carry.lifted = true;
  carry.x = x;
  carry.target = layout.PlaceAt(x);
}

void PageStrip::Drop() {
  const Move m{carry.page, carry.target, carry.pageId};
  CancelCarry();
  if (m.from < 0 || m.to < 0 || m.from == m.to) return;
  pending_ = m;
  TryPendingMove();
}

void PageStrip::CancelCarry() {
  carry = Carry{};
  if (carried.object && carried.object->activeSelf()) carried.object->SetActive(false);
}

void PageStrip::TryPendingMove() {
  if (pending_.from < 0 || !painter) return;
  const PageView& pv = painter->pageView();
  const PageObj* page = pv.page(pending_.from);
  if (!page || page->id() != pending_.pageId || pending_.to >= pv.count()) {
    pending_ = {};  // the pages changed meanwhile: the drop no longer means what it meant
    return;
  }
  // Refused while a page is written: kept until the write ends; refused otherwise (a play): gone.
  if (painter->MovePage(pending_.from, pending_.to) || !pv.writing()) pending_ = {};
}

int PageStrip::PageShownAt(int place) const {
  if (!carry.lifted) return place;
  const int from = carry.page, to = carry.target;
  if (place == to) return from;
  if (from < to && place >= from && place < to) return place + 1;
  if (to < from && place > to && place <= from) return place - 1;
  return place;
}

void PageStrip::Update() {
  if (carry.finger < 0 || !painter) return;
  const engine::Touch* t = painter->engine().input().FindTouch(carry.finger);
  if (!t || !shown()) {
    CancelCarry();  // the finger went without an end, or the strip went away under it
    return;
  }
  const float x = LocalX(t->position);
  if (!carry.lifted) {
    const double held = painter->engine().clock().time() - carry.since;
    if (!carry.scrolls && carry.page >= 0 && held >= kHoldSeconds) Lift(x);
    return;
  }
  const PageObj* page = painter->pageView().page(carry.page);
  if (!page || page->id() != carry.pageId) {
    CancelCarry();
    return;
  }
  carry.x = x;
  // Near an end the row scrolls under the carried page, faster the nearer the end.
  const float edge = kEdgeShare * layout.slot;
  float depth = 0;
  if (x < edge)
    depth = -(edge - x) / edge;
  else if (x > layout.view - edge)
    depth = (x - (layout.view - edge)) / edge;
  depth = std::clamp(depth, -1.0f, 1.0f);
  if (depth != 0) {
    layout.offset +=
        depth * kEdgeScrollPlacesPerSecond * layout.slot * painter->engine().clock().deltaTime();
    layout.Clamp();
  }
  carry.target = layout.PlaceAt(x);
}

void PageStrip::LateUpdate() {
  if (!painter || !bar) return;
  const PageView& pv = painter->pageView();
  const bool show = enabled() && !painter->playView().playing();
  if (bar->activeSelf() != show) bar->SetActive(show);
  if (!show) {
    lastPage_ = -1;  // shown again, the current page comes into view
    CancelCarry();
    pending_ = {};
    return;
  }
  TryPendingMove();
  FollowSound();
  const size_t pages = size_t(pv.count());
  const int cur = pv.current();
  layout.pages = int(pages);
  const engine::Box r = bar->GetComponent<engine::RectTransform>()->rect();
  layout.view = float(r.x1 - r.x0);
  // While a page is carried the row moves only under the finger.
  if (!carry.lifted && (cur != lastPage_ || pages != lastPages_)) layout.Reveal(cur);
  lastPage_ = cur, lastPages_ = pages;
  layout.Clamp();
  Place();
  PlaceCarried();
}

void PageStrip::Place() {
  const int first = layout.FirstVisible();
  bool madeOne = false;  // making a thumbnail reads or shrinks a page: one a frame
  for (int k = 0; k < int(slots.size()); ++k) {
    Slot& s = slots[k];
    const int place = first + k;
    // The carried page's place stays empty: its picture is at the finger.
    const bool hole = carry.lifted && place == carry.target;
    const int page = place < layout.pages && !hole ? PageShownAt(place) : -1;
    const bool visible = page >= 0 && place * layout.slot - layout.offset < layout.view;
    if (s.object->activeSelf() != visible) s.object->SetActive(visible);
    if (!visible) {
      s.page = -1;
      continue;
    }
    auto* rt = s.object->GetComponent<engine::RectTransform>();
    const float lift = bandShown ? bandHeight / 2 : 0;  // the band takes the bar's grown bottom
    const Vec2 at{place * layout.slot - layout.offset + slotGap / 2, slotRise + lift};
    if (rt->anchoredPosition().x != at.x || rt->anchoredPosition().y != at.y)
      rt->set_anchoredPosition(at);
    // A thumbnail is fresh while its page has not changed since it was made; a stale one shows
    // until the page can be shrunk anew (its view has drawn it, no write is under way).
    std::shared_ptr<engine::Texture> tex = painter->Thumbnail(page);
    if (!tex && !madeOne && !painter->pageView().writing()) {
      tex = painter->MakeThumbnail(page);
      madeOne = tex != nullptr;
    }
    if (!tex) tex = painter->KeptThumbnail(page);
    if (s.picture->texture() != tex) s.picture->set_texture(tex);
    const bool current = page == painter->pageView().current();
    if (s.page != page || s.current != current) {
      s.frame->set_color(current ? style::kAccent : style::kBorder);
      if (s.number) {
        s.number->set_text(std::to_string(page + 1));
        s.number->set_color(current ? style::kAccent : style::kInkMuted);
      }
      s.page = page, s.current = current;
    }
    if (bandShown) DrawWave(s, page);
  }
}

void PageStrip::FollowSound() {
  const SoundView& sv = painter->soundView();
  const bool band = sv.has();
  if (band != bandShown) {
    bandShown = band;
    auto* rt = bar->GetComponent<engine::RectTransform>();
    rt->set_sizeDelta({rt->sizeDelta().x, barHeight + (band ? bandHeight : 0)});
    for (Slot& s : slots)
      if (s.wave) s.wave->gameObject().SetActive(band);
  }
  WaveformPeaks::Key key;
  std::shared_ptr<const sound::SoundClip> clip = sv.clip();
  if (band) {
    key.clip = clip.get();
    key.pages = painter->pageView().count();
    key.intervalMs = painter->playView().interval();
    key.offsetPages = sv.offsetPages();
    key.bins = slots.empty() || !slots[0].waveTex ? 0 : slots[0].waveTex->width();
  }
  peaks.Follow(std::move(clip), key);
}

void PageStrip::DrawWave(Slot& s, int page) {
  if (!s.waveTex || (s.wavePage == page && s.waveVersion == peaks.version())) return;
  s.wavePage = page;
  s.waveVersion = peaks.version();
  DrawWaveform(*s.waveTex, peaks.Page(page), peaks.bins(), style::kInkMuted.ToColor32());
  s.wave->SetDirty();
}

void PageStrip::PlaceCarried() {
  if (!carried.object) return;
  if (!carry.lifted) {
    if (carried.object->activeSelf()) carried.object->SetActive(false);
    return;
  }
  if (!carried.object->activeSelf()) carried.object->SetActive(true);
  auto* rt = carried.object->GetComponent<engine::RectTransform>();
  // Centred under the finger, a little above the row.
  const float w = layout.slot - layout.gap;
  rt->set_anchoredPosition({carry.x - w / 2, slotRise + carriedRise});
  std::shared_ptr<engine::Texture> tex = painter->Thumbnail(carry.page);
  if (!tex) tex = painter->KeptThumbnail(carry.page);
  if (carried.picture->texture() != tex) carried.picture->set_texture(tex);
  if (carried.page != carry.page) {
    carried.number->set_text(std::to_string(carry.page + 1));
    carried.number->set_color(style::kAccent);
    carried.page = carry.page;
  }
}

PageStrip* BuildPageStrip(const InterfaceBuild& b) {
  const UiScale s = b.s;
  engine::Scene& scene = b.engine.scene();
  SceneObject* host = MakeUI(scene, "PageStrip", b.container);
  host->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  const PageView& pv = b.painter.pageView();
  const float aspect = pv.height() > 0 ? float(pv.width()) / pv.height() : 0.5f;
  const float screenW = float(b.engine.screenWidth());
  const float f = std::max(1.0f, s(kFrame));
  // The picture inside the frame is at least an eighth of the screen wide.
  const float thumbW = std::ceil(screenW * kThumbShareOfWidth) + 2 * f;
  const float thumbH = std::max(1.0f, (thumbW - 2 * f) / aspect) + 2 * f;
  const float numberH = s(kNumberHeight);
  const float barH = thumbH + numberH + 2 * s(kPadding);
  SceneObject* bar = MakeBar(host, "Panel_PageStrip", Edge::Bottom, barH / s(1), s);
  // Odd, so that the band has one middle row.
  const float bandH = 2 * std::max(2.0f, std::floor(s(kBandHeight) / 2)) + 1;
  bar->GetComponent<engine::RectTransform>()->set_anchoredPosition({0, s(style::kBottomBarHeight)});
  // Opaque: the canvas never shows through the row of pages.
  bar->GetComponent<engine::Image>()->set_color({style::kBar.r, style::kBar.g, style::kBar.b, 1});
  auto* strip = host->AddComponent<PageStrip>();
  strip->painter = &b.painter;
  strip->bar = bar;
  bar->AddComponent<PageStripTouch>()->strip = strip;

  strip->slotGap = s(kGap);
  strip->slotRise = numberH / 2;
  strip->layout.slot = thumbW + strip->slotGap;
  strip->layout.view = screenW;
  strip->layout.gap = strip->slotGap;
  strip->carriedRise = s(kCarriedRise);
  strip->barHeight = bar->GetComponent<engine::RectTransform>()->sizeDelta().y;
  strip->bandHeight = bandH;
  auto makeSlot = [&] {
    PageStrip::Slot slot;
    slot.object = MakeUI(scene, "Slot", bar);
    slot.object->GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {0, 0},
                                                              {thumbW, thumbH});
    slot.frame = slot.object->AddComponent<engine::Image>();
    slot.frame->set_color(style::kBorder);
    slot.frame->raycastTarget = false;
    SceneObject* pic = MakeUI(scene, "Picture", slot.object);
    pic->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {f, f}, {-f, -f});
    // White under the picture: a page's clear pixels show as paper.
    pic->AddComponent<engine::Image>()->raycastTarget = false;
    SceneObject* thumb = MakeUI(scene, "Thumbnail", pic);
    thumb->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    slot.picture = thumb->AddComponent<engine::RawImage>();
    slot.picture->raycastTarget = false;
    // The page number, under the picture.
    slot.number = MakeLabel(slot.object, "PageNumber", "", kNumberFont, style::kInkMuted,
                            engine::TextAnchor::MiddleCenter, s);
    slot.number->gameObject().GetComponent<engine::RectTransform>()->Place(
        {0.5f, 0}, {0.5f, 1}, {0, 0}, {thumbW + strip->slotGap, numberH});
    slot.number->raycastTarget = false;
    return slot;
  };
  // A slot's waveform band under its number, as wide as its picture (shown with a sound).
  const int waveW = std::max(1, int(std::round(thumbW - 2 * f)));
  auto addWave = [&](PageStrip::Slot& slot) {
    SceneObject* wave = MakeUI(scene, "Waveform", slot.object);
    wave->GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0.5f, 1}, {0, -numberH},
                                                       {float(waveW), bandH});
    slot.wave = wave->AddComponent<engine::RawImage>();
    slot.wave->raycastTarget = false;
    slot.waveTex = std::make_shared<engine::Texture>(waveW, int(bandH));
    slot.waveTex->filterMode = engine::FilterMode::Point;
    slot.wave->set_texture(slot.waveTex);
    wave->SetActive(false);
  };
  const int pool = strip->layout.Capacity();
  for (int k = 0; k < pool; ++k) {
    strip->slots.push_back(makeSlot());
    addWave(strip->slots.back());
  }
  b.painter.FitThumbnailsTo(pool);
  // Made last, so that it is drawn over the row.
  strip->carried = makeSlot();
  strip->carried.object->set_name("CarriedPage");
  strip->carried.frame->set_color(style::kAccent);
  strip->carried.object->SetActive(false);
  bar->SetActive(false);
  return strip;
}

IconButton BuildPageStripButton(const InterfaceBuild& b, PageStrip* strip, SceneObject* morePanel) {
  const UiScale s = b.s;
  b.engine.resources().RegisterPicture("Img/UI/page_strip", StripIcon);
  IconButton toggle = MakeIconButton(morePanel, "Btn_PageStrip", "Img/UI/page_strip",
                                     {(kBottomSlots - 1.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
  OnClick(toggle.button, b.managerObj, [strip, closeMore = b.CloseMore()] {
    closeMore();
    strip->SetEnabled(!strip->enabled());
  });
  toggle.look->isActive = [strip] { return strip->enabled(); };
  return toggle;
}

}  // namespace pomelu
