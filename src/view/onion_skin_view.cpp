// The onion skin on the canvas. Main thread only.
#include "view/onion_skin_view.h"

#include <algorithm>
#include <filesystem>

#include "engine/platform/threads.h"
#include "engine/render/texture.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"

namespace pomelu::view {

OnionPicture ShrinkCoverage(const std::vector<engine::Color32>& pixels, int width, int height,
                            int factor) {
  OnionPicture out;
  factor = std::max(factor, 1);
  out.width = std::max(width / factor, 0);
  out.height = std::max(height / factor, 0);
  out.coverage.assign(size_t(out.width) * out.height, 0);
  if (pixels.size() < size_t(width) * height) return out;
  const unsigned block = unsigned(factor * factor);
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = &out.coverage[size_t(y) * out.width];
    for (int x = 0; x < out.width; ++x) {
      unsigned sum = 0;
      for (int dy = 0; dy < factor; ++dy) {
        const engine::Color32* src = &pixels[size_t(y * factor + dy) * width + size_t(x) * factor];
        for (int dx = 0; dx < factor; ++dx) sum += src[dx].a;
      }
      row[x] = uint8_t((sum + block / 2) / block);
    }
  }
  return out;
}

std::vector<engine::Color32> ComposeOnion(const std::vector<OnionLayer>& layers, int width,
                                          int height) {
  const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  struct Laid {
    const uint8_t* cov;
    float r, g, b, a;
  };
  std::vector<Laid> laid;
  for (const OnionLayer& l : layers)
    if (l.picture && l.picture->coverage.size() == n)
      laid.push_back(
          {l.picture->coverage.data(), l.color.r, l.color.g, l.color.b, l.color.a / 255.0f});
  std::vector<engine::Color32> out(n);
  if (laid.empty() || n == 0) return out;
  // Each pixel laid through all the pages at once, in registers: one pass over the pictures
  // instead of one over four float planes per page. A pixel a page does not cover keeps its
  // value exactly (times 1, plus 0), so the sums are those of laying page by page.
  auto rows = [&](int from, int to) {
    for (size_t i = size_t(from) * width, end = size_t(to) * width; i < end; ++i) {
      float r = 0, g = 0, b = 0, a = 0;
      for (const Laid& l : laid) {
        const uint8_t c = l.cov[i];
        if (!c) continue;
        const float s = c * l.a, keep = 1 - s;
        r = l.r * s + r * keep;
        g = l.g * s + g * keep;
        b = l.b * s + b * keep;
        a = s + a * keep;
      }
      if (a > 0) out[i] = engine::Color{r / a, g / a, b / a, a}.ToColor32();
    }
  };
  // Bands on a few threads, joined before the picture is used.
  constexpr int kBands = 4;
  engine::RunThreads(kBands, [&](int k) {
    rows(int(int64_t(height) * k / kBands), int(int64_t(height) * (k + 1) / kBands));
  });
  return out;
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

bool OnionSkinView::StillThere(Kept& k) const {
  // Where it stood, as a rule; the whole list is searched only after pages moved.
  const auto& list = ctx->PageList;
  if (k.index < list.size() && list[k.index].get() == k.page) return true;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == k.page) return k.index = i, true;
  return false;
}

void OnionSkinView::ForgetChangedPages() {
  std::erase_if(kept_, [this](Kept& k) {
    // A page that went away, or whose change counter moved since it was read (made live, drawn
    // on, stored again), is read anew later.
    return k.project != ctx->projectFileName || !StillThere(k) || k.page->changes() != k.changes;
  });
}

const OnionPicture* OnionSkinView::PictureOf(const PageObj& page, size_t index) {
  for (Kept& k : kept_)
    if (k.page == &page && k.changes == page.changes() && k.picName == page.picName &&
        k.project == ctx->projectFileName) {
      k.index = index;
      return &k.picture;
    }
  Kept k{&page, index, page.changes(), ctx->projectFileName, page.picName, {}};
  std::vector<engine::Color32> pixels;
  // A name read from a project file never leads out of the project folder.
  if (ctx->gameInfo && IsPlainFileName(page.picName) && IsPlainFileName(ctx->projectFileName)) {
    if (ctx->finishPageWrites) ctx->finishPageWrites();
    const std::filesystem::path folder =
        std::filesystem::path(ctx->gameInfo->storeRootFile) / ctx->projectFileName;
    // A page never written, or damaged, shows what could be read (missing parts are empty).
    pixels = ReadPicture(folder, page.picName, size_t(ctx->width) * ctx->height).pixels;
    ++pictures_read_;
  }
  k.picture = ShrinkCoverage(pixels, ctx->width, ctx->height, kShrink);
  kept_.push_back(std::move(k));
  return &kept_.back().picture;
}

void OnionSkinView::PlaceOverPage() {
  // The stored composite covers the canvas at the start-up view; it follows the view's zoom and
  // pan as the layer views do.
  auto* rt = image->rectTransform();
  if (!rt || !ctx->canvasCamera || ctx->width <= 0 || ctx->height <= 0) return;
  const engine::Vec3 lb =
      ctx->canvasCamera->WorldToScreenPoint(ctx->canvas_world_position_left_botom_point);
  const engine::Vec3 rt3 =
      ctx->canvasCamera->WorldToScreenPoint(ctx->canvas_world_position_right_top_point);
  const engine::Vec2 lo{lb.x / float(ctx->width), lb.y / float(ctx->height)};
  const engine::Vec2 hi{rt3.x / float(ctx->width), rt3.y / float(ctx->height)};
  if (rt->anchorMin() != lo || rt->anchorMax() != hi) rt->Stretch(lo, hi);
}

void OnionSkinView::LateUpdate() {
  if (!ctx || !image) return;
  const OnionSkin& s = ctx->onionSkin;
  ShowPreviousPage(s);
  ForgetChangedPages();

  int cur = ctx->cur_p;
  if (cur < 0 || cur >= int(ctx->PageList.size()) ||
      ctx->PageList[size_t(cur)].get() != ctx->currentPage) {
    cur = -1;
    for (size_t i = 0; i < ctx->PageList.size(); ++i)
      if (ctx->PageList[i].get() == ctx->currentPage) cur = int(i);
  }
  // The stored pages to show, furthest first; at the same distance the page before first.
  std::vector<const PageObj*> pages;
  std::vector<int> distances;
  std::vector<size_t> indices;
  std::vector<uint64_t> changes;
  if (cur >= 0 && s.Tinted()) {
    const int n = int(ctx->PageList.size());
    for (int d = OnionSkin::kMaxPages; d >= 1; --d) {
      for (int signedD : {-d, d}) {
        if (signedD < 0 && (d < 2 || d > s.PagesBefore())) continue;  // 1 before: the live views
        if (signedD > 0 && d > s.PagesAfter()) continue;
        const int i = cur + signedD;
        if (i < 0 || i >= n) continue;
        const PageObj* page = ctx->PageList[size_t(i)].get();
        if (page->container()) continue;  // live for now: shown once it is stored again
        pages.push_back(page);
        indices.push_back(size_t(i));
        distances.push_back(signedD);
        changes.push_back(page->changes());
      }
    }
  }
  const bool show = !pages.empty() && !ctx->play_flag;
  if (image->gameObject().activeSelf() != show) image->gameObject().SetActive(show);
  if (!show) return;
  PlaceOverPage();
  if (built_ && pages == shown_pages_ && distances == shown_distances_ && changes == shown_changes_)
    return;
  // Composites are not read while a page is put away; the picture shown stays until then.
  if (ctx->isSaveingPage) return;

  std::vector<OnionLayer> layers;
  for (size_t i = 0; i < pages.size(); ++i)
    layers.push_back({PictureOf(*pages[i], indices[i]), s.ColorOf(distances[i])});
  // Reading may have moved the kept pictures: take their places again.
  for (size_t i = 0; i < pages.size(); ++i) layers[i].picture = PictureOf(*pages[i], indices[i]);
  const int w = std::max(ctx->width / kShrink, 1), h = std::max(ctx->height / kShrink, 1);
  if (!texture_ || texture_->width() != w || texture_->height() != h) {
    texture_ = std::make_shared<engine::Texture>(w, h);
    texture_->filterMode = engine::FilterMode::Bilinear;
  }
  texture_->SetPixels(ComposeOnion(layers, w, h));
  texture_->Apply();
  image->set_texture(texture_);
  // The pages shown are kept, and the last few others (a page that turns back into reach is not
  // read again), oldest first out.
  for (size_t i = 0; kept_.size() > kMaxKept && i < kept_.size();) {
    if (std::find(pages.begin(), pages.end(), kept_[i].page) == pages.end())
      kept_.erase(kept_.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
  shown_pages_ = std::move(pages);
  shown_changes_ = std::move(changes);
  shown_distances_ = std::move(distances);
  built_ = true;
}

}  // namespace pomelu::view
