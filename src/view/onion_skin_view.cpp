// The onion skin on the canvas; see onion_skin_view.h. Main thread; the builds on the job's thread.
#include "view/onion_skin_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/render/texture.h"
#include "engine/ui/widgets.h"
#include "format/project_files.h"

namespace pomelu::view {

OnionSkinView::~OnionSkinView() {
  job_.Join();
  build_.reset();
  for (cairo_surface_t* s : to_let_go_) cairo_surface_destroy(s);
  for (cairo_surface_t* s : spare_behind_) cairo_surface_destroy(s);
  for (cairo_surface_t* s : {small_, screen_, spare_small_, spare_screen_})
    if (s) cairo_surface_destroy(s);
}

void OnionSkinView::ShowPreviousPage(const OnionSkin& s) {
  const engine::Color c = s.PagesBefore() >= 1 ? s.ColorOf(-1) : engine::Color{1, 1, 1, 0};
  for (size_t i = 1; i < ctx->rawImageList.size(); i += 2) {
    engine::RawImage* view = ctx->rawImageList[i];
    if (!view) continue;
    view->set_color(c);
    view->set_tintThroughCoverage(s.Tinted());
  }
}

bool OnionSkinView::BehindView::operator==(const BehindView& o) const {
  const auto same = [](const engine::Affine2& a, const engine::Affine2& b) {
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
           a.y0 == b.y0;
  };
  return view == o.view && target == o.target && version == o.version && color == o.color &&
         alpha == o.alpha && filter == o.filter && same(toDevice, o.toDevice) &&
         rect.x0 == o.rect.x0 && rect.y0 == o.rect.y0 && rect.x1 == o.rect.x1 &&
         rect.y1 == o.rect.y1;
}

bool OnionSkinView::Behind::operator==(const Behind& o) const {
  return page == o.page && pageId == o.pageId && changes == o.changes && views == o.views;
}

bool OnionSkinView::Behind::SamePage(const Behind& o) const {
  return page == o.page && pageId == o.pageId && changes == o.changes;
}

bool OnionSkinView::BehindNow(Behind* out) const {
  *out = {};
  const int prev = ctx->cur_p - 1;
  if (prev >= 0 && prev < int(ctx->PageList.size())) {
    const PageObj* page = ctx->PageList[size_t(prev)].get();
    *out = {page, page->id(), page->changes(), {}};
  }
  const engine::Affine2 screenToDevice{1, 0, 0, -1, 0, double(ctx->height)};
  for (size_t i = 1; i < ctx->rawImageList.size(); i += 2) {
    const engine::RawImage* view = ctx->rawImageList[i];
    // Shown by the object's own state (the component is ours to switch off while the picture
    // holds it).
    if (!view || !view->gameObject().activeInHierarchy()) continue;
    const auto target = view->renderTarget();
    const float alpha = view->color().a * std::clamp(view->material().GetFloat("_A"), 0.0f, 1.0f);
    if (!target || target->showsNothing() || alpha <= 0) continue;
    auto* rt = view->rectTransform();
    if (!rt || !view->tintThroughCoverage() || target->displayTransformed) return false;
    out->views.push_back({view, target.get(), target->version(), view->color(), alpha,
                          target->filterMode, screenToDevice * rt->localToScreen(), rt->rect()});
  }
  return true;
}

void OnionSkinView::HideBehindViews(bool hide) {
  behind_views_hidden_ = hide;
  for (size_t i = 1; i < ctx->rawImageList.size(); i += 2)
    if (engine::RawImage* view = ctx->rawImageList[i]; view && view->enabled() == hide)
      view->set_enabled(!hide);
}

bool OnionSkinView::StillThere(Kept& k) const {
  // Where it stood, as a rule; the whole list is searched only after pages moved.
  const auto& list = ctx->PageList;
  if (k.index < list.size() && list[k.index].get() == k.page && list[k.index]->id() == k.pageId)
    return true;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == k.page && list[i]->id() == k.pageId) return k.index = i, true;
  return false;
}

void OnionSkinView::ForgetChangedPages() {
  std::erase_if(kept_, [this](Kept& k) {
    // A page that went away, or whose change counter moved since it was read (made live, drawn
    // on, stored again), is read anew later.
    return k.project != ctx->projectFileName || !StillThere(k) || k.page->changes() != k.changes;
  });
}

std::vector<OnionSkinView::Entry> OnionSkinView::WantedPages(const OnionSkin& s) const {
  int cur = ctx->cur_p;
  if (cur < 0 || cur >= int(ctx->PageList.size()) ||
      ctx->PageList[size_t(cur)].get() != ctx->currentPage) {
    cur = -1;
    for (size_t i = 0; i < ctx->PageList.size(); ++i)
      if (ctx->PageList[i].get() == ctx->currentPage) cur = int(i);
  }
  // The stored pages to show, furthest first; at the same distance the page before first.
  std::vector<Entry> pages;
  if (cur < 0 || !s.Tinted()) return pages;
  const int n = int(ctx->PageList.size());
  for (int d = OnionSkin::kMaxPages; d >= 1; --d) {
    for (int signedD : {-d, d}) {
      if (signedD < 0 && (d < 2 || d > s.PagesBefore())) continue;  // 1 before: the live views
      if (signedD > 0 && d > s.PagesAfter()) continue;
      const int i = cur + signedD;
      if (i < 0 || i >= n) continue;
      const PageObj* page = ctx->PageList[size_t(i)].get();
      if (page->container()) continue;  // live for now: shown once it is stored again
      pages.push_back({page, page->id(), page->changes(), signedD, size_t(i)});
    }
  }
  return pages;
}

OnionSkinView::Kept* OnionSkinView::KeptFor(const Entry& e) {
  for (Kept& k : kept_)
    if (k.page == e.page && k.pageId == e.pageId && k.changes == e.changes &&
        k.picName == e.page->picName && k.project == ctx->projectFileName) {
      k.index = e.index;
      return &k;
    }
  return nullptr;
}

bool OnionSkinView::PageAnchors(engine::Vec2* lo, engine::Vec2* hi) const {
  // The stored composite covers the canvas at the start-up view; it follows the view's zoom and
  // pan as the layer views do.
  if (!ctx->canvasCamera || ctx->width <= 0 || ctx->height <= 0) return false;
  const engine::Vec3 lb =
      ctx->canvasCamera->WorldToScreenPoint(ctx->canvas_world_position_left_botom_point);
  const engine::Vec3 rt3 =
      ctx->canvasCamera->WorldToScreenPoint(ctx->canvas_world_position_right_top_point);
  *lo = {lb.x / float(ctx->width), lb.y / float(ctx->height)};
  *hi = {rt3.x / float(ctx->width), rt3.y / float(ctx->height)};
  // The start-up view maps the canvas onto the whole screen; the camera's projection leaves a
  // rounding error of some hundred-thousandths of a pixel, which is taken out, so that the
  // picture is placed as the layer views are (and can be shown pixel for pixel).
  constexpr float kSnap = 1e-6f;
  if (std::abs(lo->x) < kSnap && std::abs(lo->y) < kSnap && std::abs(hi->x - 1) < kSnap &&
      std::abs(hi->y - 1) < kSnap)
    *lo = {0, 0}, *hi = {1, 1};
  return hi->x > lo->x && hi->y > lo->y;
}

void OnionSkinView::PlaceOverPage(bool wholeScreen) {
  // The small picture over the page; the screen-sized one over the screen, pixel for pixel.
  auto* rt = image->rectTransform();
  engine::Vec2 lo{0, 0}, hi{1, 1};
  if (!rt || (!wholeScreen && !PageAnchors(&lo, &hi))) return;
  if (rt->anchorMin() != lo || rt->anchorMax() != hi) rt->Stretch(lo, hi);
}

bool OnionSkinView::PageMapping(engine::Affine2* toDevice, engine::Box* rect) const {
  engine::Vec2 lo, hi;
  if (!PageAnchors(&lo, &hi)) return false;
  // What the image's own placement over the page gives (RectTransform, stretched between the
  // anchors inside the screen-sized canvas, centred), worked out the same way, so that the
  // worker draws the small picture exactly where and as the screen would while the image itself
  // is placed over the whole screen.
  const double pw = ctx->width, ph = ctx->height;
  const double ax0 = lo.x * pw, ax1 = hi.x * pw, ay0 = lo.y * ph, ay1 = hi.y * ph;
  const double w = ax1 - ax0, h = ay1 - ay0;
  const double px = ax0 + (ax1 - ax0) * 0.5, py = ay0 + (ay1 - ay0) * 0.5;
  *rect = {};
  rect->Add(-0.5 * w, -0.5 * h);
  rect->Add(0.5 * w, 0.5 * h);
  // The screen's own mapping of screen pixels (bottom-left origin) to device pixels.
  *toDevice = engine::Affine2{1, 0, 0, -1, 0, ph} * engine::Affine2::Translate(px, py);
  return true;
}

void OnionSkinView::StartBuild(const OnionSkin& s, const std::vector<Entry>& wanted,
                               bool screenPicture, const Behind* behind, bool readFiles) {
  auto b = std::make_shared<OnionBuild>();
  b->width = ctx->width;
  b->height = ctx->height;
  b->shrink = kShrink;
  const bool readable =
      ctx->gameInfo && IsPlainFileName(ctx->projectFileName) && !ctx->projectFileName.empty();
  const std::filesystem::path folder =
      readable ? std::filesystem::path(ctx->gameInfo->storeRootFile) / ctx->projectFileName
               : std::filesystem::path();
  std::vector<Entry> laid;
  for (const Entry& e : wanted) {
    OnionBuild::Page p;
    p.color = s.ColorOf(e.distance);
    if (const Kept* k = KeptFor(e)) {
      p.picture = k->picture;
    } else if (!readFiles) {
      continue;  // laid once its files can be read
    } else if (readable && IsPlainFileName(e.page->picName)) {
      // A name read from a project file never leads out of the project folder.
      p.folder = folder;
      p.picName = e.page->picName;
    }
    b->pages.push_back(std::move(p));
    laid.push_back(e);
  }
  if (screenPicture) {
    b->makeScreenPicture = true;
    b->paper = paper->color();
    PageMapping(&b->toDevice, &b->rect);
    b->screenWidth = ctx->width;
    b->screenHeight = ctx->height;
  }
  building_behind_ = screenPicture && behind;
  behind_building_ = building_behind_ ? *behind : Behind{};
  for (const BehindView& v : behind_building_.views) {
    // A copy, taken now that the views were drawn for the page: the pictures themselves are
    // drawn into again on this thread while the worker runs.
    const int w = v.target->width(), h = v.target->height();
    cairo_surface_t* copy = nullptr;
    for (auto it = spare_behind_.begin(); it != spare_behind_.end(); ++it)
      if (cairo_image_surface_get_width(*it) == w && cairo_image_surface_get_height(*it) == h) {
        copy = *it;
        spare_behind_.erase(it);
        break;
      }
    if (!copy) copy = engine::NewMappedSurface(w, h, true);
    cairo_surface_t* from = v.target->surface();
    cairo_surface_flush(from);
    cairo_surface_flush(copy);
    const int fromStride = cairo_image_surface_get_stride(from);
    const int toStride = cairo_image_surface_get_stride(copy);
    const uint8_t* src = cairo_image_surface_get_data(from);
    uint8_t* dst = cairo_image_surface_get_data(copy);
    if (fromStride == toStride)
      std::memcpy(dst, src, size_t(toStride) * size_t(h));
    else
      for (int y = 0; y < h; ++y)
        std::memcpy(dst + size_t(y) * toStride, src + size_t(y) * fromStride, size_t(w) * 4);
    cairo_surface_mark_dirty(copy);
    b->behind.push_back({copy, w, h, v.toDevice, v.rect, v.filter, v.color, v.alpha});
  }
  b->spareSmall = std::exchange(spare_small_, nullptr);
  b->spareScreen = std::exchange(spare_screen_, nullptr);
  std::vector<cairo_surface_t*> letGo = std::move(to_let_go_);
  to_let_go_.clear();
  build_ = b;
  building_ = std::move(laid);
  building_project_ = ctx->projectFileName;
  job_.Start([b, letGo = std::move(letGo)] {
    for (cairo_surface_t* s : letGo) cairo_surface_destroy(s);
    b->Run();
  });
}

void OnionSkinView::Release(cairo_surface_t*& s) {
  if (s) to_let_go_.push_back(std::exchange(s, nullptr));
}

void OnionSkinView::TakeBuild() {
  job_.Join();
  std::shared_ptr<OnionBuild> b = std::move(build_);
  for (size_t i = 0; i < b->read.size() && i < building_.size(); ++i) {
    if (!b->read[i]) continue;
    const Entry& e = building_[i];
    // Under the project it was read from: another one opened meanwhile never takes it.
    kept_.push_back(
        {e.page, e.pageId, e.index, e.changes, building_project_, b->pages[i].picName, b->read[i]});
    if (!b->pages[i].folder.empty()) ++pictures_read_;
  }
  const int w = std::max(ctx->width / kShrink, 1), h = std::max(ctx->height / kShrink, 1);
  if (!small_texture_ || small_texture_->width() != w || small_texture_->height() != h) {
    small_texture_ = std::make_shared<engine::Texture>(w, h);
    small_texture_->filterMode = engine::FilterMode::Bilinear;
  }
  // The texture lets go of the picture it showed; it stays referenced here as the next spare.
  small_texture_->AdoptDrawingSurface(b->small);
  Release(spare_small_);
  spare_small_ = std::exchange(small_, nullptr);
  small_ = std::exchange(b->small, nullptr);

  Release(spare_screen_);
  spare_screen_ = std::exchange(screen_, nullptr);
  has_screen_picture_ = b->screen != nullptr;
  if (b->screen) {
    if (!screen_texture_ || screen_texture_->width() != ctx->width ||
        screen_texture_->height() != ctx->height)
      screen_texture_ = std::make_shared<engine::Texture>(ctx->width, ctx->height);
    screen_texture_->AdoptDrawingSurface(b->screen);
    screen_ = std::exchange(b->screen, nullptr);
    screen_to_device_ = b->toDevice;
    screen_rect_ = b->rect;
    screen_paper_ = b->paper;
  } else if (screen_texture_) {
    // Made while zoomed: the screen-sized picture of earlier pages shows no more. The texture
    // lets go of it at once, since the next build may draw into it.
    screen_texture_->ReleasePixels();
  }
  screen_has_behind_ = has_screen_picture_ && building_behind_;
  behind_shown_ = screen_has_behind_ ? behind_building_ : Behind{};
  behind_building_ = {};
  building_behind_ = false;
  // The copies come back for the next build (taken and let go of on this thread only).
  for (OnionBuild::Behind& c : b->behind)
    spare_behind_.push_back(std::exchange(c.picture, nullptr));
  shown_ = std::move(building_);
  building_.clear();
  shown_distances_.clear();
  for (const Entry& e : shown_) shown_distances_.push_back(e.distance);
  has_picture_ = true;

  // The pages shown are kept, and the last few others (a page that turns back into reach is not
  // read again), oldest first out.
  for (size_t i = 0; kept_.size() > kMaxKept && i < kept_.size();) {
    const bool inShown = std::any_of(shown_.begin(), shown_.end(), [&](const Entry& e) {
      return e.page == kept_[i].page && e.pageId == kept_[i].pageId;
    });
    if (!inShown)
      kept_.erase(kept_.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
}

bool OnionSkinView::ScreenPictureFits() const {
  engine::Affine2 toDevice;
  engine::Box rect;
  // The screen-sized picture where the screen would draw the small one exactly as it was drawn
  // for; the small one, scaled, anywhere else (while zoomed or panned).
  // The paper under it as it was laid: zoomed out, the paper frames the page in grey instead.
  return has_screen_picture_ && paper && paper->Opaque() && paper->color() == screen_paper_ &&
         PageMapping(&toDevice, &rect) && toDevice.xx == screen_to_device_.xx &&
         toDevice.yx == screen_to_device_.yx && toDevice.xy == screen_to_device_.xy &&
         toDevice.yy == screen_to_device_.yy && toDevice.x0 == screen_to_device_.x0 &&
         toDevice.y0 == screen_to_device_.y0 && rect.x0 == screen_rect_.x0 &&
         rect.y0 == screen_rect_.y0 && rect.x1 == screen_rect_.x1 && rect.y1 == screen_rect_.y1;
}

void OnionSkinView::ShowPicture(const Behind* behindNow, bool behindDue) {
  // With the page behind in it: as it is now, or until the new one is ready.
  const bool screen =
      ScreenPictureFits() &&
      (!screen_has_behind_ || (behindNow && *behindNow == behind_shown_) || behindDue);
  HideBehindViews(screen && screen_has_behind_);
  PlaceOverPage(screen);
  const std::shared_ptr<engine::Texture>& tex = screen ? screen_texture_ : small_texture_;
  if (image->texture() != tex) image->set_texture(tex);
  image->set_opaquePicture(screen);
  showing_screen_ = screen;
}

void OnionSkinView::LetGoOfPictures() {
  if (!has_picture_ && !small_ && !screen_ && !spare_small_ && !spare_screen_ &&
      to_let_go_.empty() && spare_behind_.empty() && !behind_views_hidden_)
    return;
  image->set_texture(nullptr);
  image->set_opaquePicture(false);
  small_texture_.reset();
  screen_texture_.reset();
  Release(small_);
  Release(screen_);
  Release(spare_small_);
  Release(spare_screen_);
  for (cairo_surface_t*& c : spare_behind_) Release(c);
  spare_behind_.clear();
  HideBehindViews(false);
  shown_.clear();
  shown_distances_.clear();
  has_picture_ = showing_screen_ = has_screen_picture_ = screen_has_behind_ = false;
  if (build_ || to_let_go_.empty()) return;  // the next build lets them go
  job_.Start([letGo = std::move(to_let_go_)] {
    for (cairo_surface_t* s : letGo) cairo_surface_destroy(s);
  });
  to_let_go_.clear();
}

void OnionSkinView::ForgetPictures() {
  kept_.clear();
  shown_.clear();
  shown_distances_.clear();
  has_picture_ = false;
  behind_shown_ = {};
}

void OnionSkinView::LateUpdate() {
  if (!ctx || !image) return;
  const OnionSkin& s = ctx->onionSkin;
  ShowPreviousPage(s);
  ForgetChangedPages();
  // A build that is done is shown from this frame on, whatever was asked since.
  if (build_ && job_.done()) TakeBuild();

  const std::vector<Entry> wanted = WantedPages(s);
  const bool show = !wanted.empty() && !ctx->play_flag;
  if (!show) {
    HideBehindViews(false);
    if (image->gameObject().activeSelf()) image->gameObject().SetActive(false);
    // Off, or no page to show: the pictures go. During a play they stay for its end.
    if (!ctx->play_flag && !build_) LetGoOfPictures();
    return;
  }
  engine::Affine2 toDevice;
  engine::Box rect;
  const bool screenPicture =
      makeScreenPicture && paper && paper->Opaque() && PageMapping(&toDevice, &rect);
  // The page behind goes into the screen-sized picture once its views were drawn for it as it
  // is: in the frame after it changed (a turn draws them in its own frame, after this).
  Behind behind;
  const bool behindLaid = BehindNow(&behind) && screenPicture;
  const bool behindSteady = behindLaid && behind.SamePage(behind_seen_);
  behind_seen_ = behind;
  const bool behindStale = behindLaid && !(screen_has_behind_ && behind == behind_shown_);

  // Back at the start-up view after a zoom, the screen-sized picture is made anew as well.
  const bool needsScreen = screenPicture && !ScreenPictureFits();
  bool due = false;
  if (!has_picture_ || wanted != shown_ || needsScreen || behindStale) {
    // A page whose files are still on their way (or while a save rewrites them) is read once
    // they are in place; the picture shown stays meanwhile. Only when the page behind changed is
    // a picture made at once, with the pages at hand: the page behind is never shown stale for
    // longer than a build, and the others follow once their files are in.
    bool reads = false;
    for (const Entry& e : wanted) reads = reads || !KeptFor(e);
    const bool blocked =
        ctx->isSaveingPage || (reads && ctx->pageWritesPending && ctx->pageWritesPending());
    due = !blocked || behindStale;
    if (due && !build_ && (!behindLaid || behindSteady))
      StartBuild(s, wanted, screenPicture, behindLaid ? &behind : nullptr, !blocked);
  }
  if (has_picture_) {
    ShowPicture(behindLaid ? &behind : nullptr, build_ != nullptr || due);
  } else {
    HideBehindViews(false);
    PlaceOverPage(false);
  }
  const bool visible = has_picture_;
  if (image->gameObject().activeSelf() != visible) image->gameObject().SetActive(visible);
}

}  // namespace pomelu::view
