// Thumbnails of the pages; see page_thumbnails.h. Main thread, and the reading thread of a
// stored page's files.
#include "projects/page_thumbnails.h"

#include <algorithm>

#include "engine/engine.h"
#include "format/picture_bytes.h"
#include "projects/page_store.h"

namespace pomelu::projects {

int PageThumbnails::width() const {
  return std::max(1, ctx_.width / kShrink);
}
int PageThumbnails::height() const {
  return std::max(1, ctx_.height / kShrink);
}

std::shared_ptr<engine::Texture> PageThumbnails::Find(int i) const {
  if (i < 0 || i >= int(ctx_.PageList.size())) return nullptr;
  if (project_ != ctx_.projectFileName) return nullptr;
  const PageObj& page = *ctx_.PageList[i];
  auto it = cache_.find(page.picName);
  if (it == cache_.end() || !Fresh(it->second, page)) return nullptr;
  it->second.used = ++uses_;
  return it->second.picture;
}

std::shared_ptr<engine::Texture> PageThumbnails::FindAny(int i) const {
  if (i < 0 || i >= int(ctx_.PageList.size())) return nullptr;
  if (project_ != ctx_.projectFileName) return nullptr;
  auto it = cache_.find(ctx_.PageList[i]->picName);
  return it == cache_.end() ? nullptr : it->second.picture;
}

std::shared_ptr<engine::Texture> PageThumbnails::Make(int i) {
  if (i < 0 || i >= int(ctx_.PageList.size())) return nullptr;
  // Another project's pages may have the same picture names.
  if (project_ != ctx_.projectFileName) cache_.clear(), project_ = ctx_.projectFileName;
  const PageObj& page = *ctx_.PageList[i];
  TakeRead();
  if (auto it = cache_.find(page.picName); it != cache_.end() && Fresh(it->second, page)) {
    it->second.used = ++uses_;
    return it->second.picture;
  }
  if (page.container()) {
    // A live page shows only in the views; one out of sight (its store failed, or a finger still
    // draws on it) is shrunk once it is in view again.
    std::shared_ptr<engine::Texture> made = FromViews(i);
    if (!made) return nullptr;
    Keep(page.picName, made, page.id(), page.changes());
    return made;
  }
  if (store_.writing() || ctx_.isSaveingPage || read_.active) return nullptr;
  // Read on the reading thread; kept by TakeRead in a later frame.
  read_.active = true;
  read_.project = ctx_.projectFileName;
  read_.picName = page.picName;
  read_.page = page.id();
  read_.changes = page.changes();
  read_.pixels.assign(size_t(width()) * height(), engine::Color32{});
  const std::filesystem::path folder =
      ctx_.projectFileName.empty() ? std::filesystem::path() : store_.ProjectFolder();
  reader_.Start([this, folder, pw = ctx_.width, ph = ctx_.height, w = width(), h = height()] {
    FromFiles(folder, read_.picName, pw, ph, w, h, read_.pixels);
  });
  return nullptr;
}

void PageThumbnails::TakeRead() {
  if (!read_.active || !reader_.done()) return;
  reader_.Join();
  read_.active = false;
  // Another project opened meanwhile: its pages may have the same picture names.
  if (read_.project != project_) return;
  auto tex = std::make_shared<engine::Texture>(width(), height());
  tex->filterMode = engine::FilterMode::Bilinear;
  tex->SetPixels(read_.pixels);
  // Kept as the page was when asked: a page changed since reads as stale.
  Keep(read_.picName, std::move(tex), read_.page, read_.changes);
}

void PageThumbnails::Keep(const std::string& picName, std::shared_ptr<engine::Texture> picture,
                          uint64_t page, uint64_t changes) {
  while (!cache_.empty() && cache_.size() >= std::max<size_t>(maxKept, 1)) {
    auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    cache_.erase(oldest);
  }
  cache_[picName] = Kept{std::move(picture), page, changes, ++uses_};
}

void PageThumbnails::Forget(int i) {
  if (i >= 0 && i < int(ctx_.PageList.size())) cache_.erase(ctx_.PageList[i]->picName);
}

namespace {

// A thumbnail pixel is the mean of every kStep-th pixel of every kStep-th row of the block of
// page pixels it covers: a sixteenth of the reading, and strokes are wider than the step.
constexpr int kStep = 4;

// Lays the premultiplied ARGB32 picture `src` (top row first), shrunk to w × h, over `out`
// (the same form, w × h words).
void ShrinkOver(const uint8_t* src, int stride, int sw, int sh, int w, int h,
                std::vector<uint32_t>& out) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
      const int y1 = std::min(sh, (y + 1) * sh / h), x1 = std::min(sw, (x + 1) * sw / w);
      for (int sy = y * sh / h; sy < y1; sy += kStep) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + size_t(sy) * stride);
        for (int sx = x * sw / w; sx < x1; sx += kStep, ++n)
          for (int c = 0; c < 4; ++c) sum[c] += (row[sx] >> (8 * c)) & 0xff;
      }
      if (!n || !sum[3]) continue;
      uint32_t& d = out[size_t(y) * w + x];
      const uint32_t a = sum[3] / n;
      uint32_t word = 0;
      for (int c = 0; c < 4; ++c) {
        const uint32_t under = (d >> (8 * c)) & 0xff;
        const uint32_t v = std::min<uint32_t>(255, sum[c] / n + under * (255 - a) / 255);
        word |= v << (8 * c);
      }
      d = word;
    }
}

}  // namespace

// The live current page shows in the views [2k], the page before it in [2k+1]; both layers are
// laid over each other as on screen.
std::shared_ptr<engine::Texture> PageThumbnails::FromViews(int i) const {
  const PageObj& page = *ctx_.PageList[i];
  if (!page.container() || !page.shown()) return nullptr;
  int view;
  if (i == ctx_.cur_p)
    view = 0;
  else if (i == ctx_.cur_p - 1)
    view = 1;
  else
    return nullptr;
  // Only a view that has drawn the page as it is now: seen unchanged in an earlier frame.
  const int64_t frame = ctx_.engine().clock().frameCount();
  Seen& seen = seen_[view];
  if (seen.page != page.id() || seen.changes != page.changes()) {
    seen = {page.id(), page.changes(), frame};
    return nullptr;
  }
  if (seen.frame >= frame) return nullptr;
  const int w = width(), h = height();
  std::vector<uint32_t> out(size_t(w) * h, 0);
  for (int k = 0; 2 * k + view < int(ctx_.cameraList.size()); ++k) {
    engine::Camera* cam = ctx_.cameraList[2 * k + view];
    std::shared_ptr<engine::RenderTarget> rt = cam ? cam->targetTexture() : nullptr;
    if (!rt || rt->showsNothing() || rt->width() < w || rt->height() < h) continue;
    ShrinkOver(rt->FlushedArgb(), rt->stride(), rt->width(), rt->height(), w, h, out);
  }
  auto tex = std::make_shared<engine::Texture>(w, h);
  tex->filterMode = engine::FilterMode::Bilinear;
  tex->SetDrawingPixels(reinterpret_cast<const uint8_t*>(out.data()), w * 4);
  return tex;
}

// Each thumbnail pixel is the mean of the samples of its block as above (colours weighted by
// their alpha, so that clear pixels do not darken the edges). A page with
// no files yet (never stored) is blank.
void PageThumbnails::FromFiles(const std::filesystem::path& folder, const std::string& picName,
                               int pw, int ph, int w, int h, std::vector<engine::Color32>& out) {
  if (pw > 0 && ph > 0 && !folder.empty()) {
    PictureReadResult read = ReadPicture(folder, picName, size_t(pw) * ph);
    if (read.pixels.size() == size_t(pw) * ph) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
          const int y1 = std::min(ph, (y + 1) * ph / h), x1 = std::min(pw, (x + 1) * pw / w);
          for (int sy = y * ph / h; sy < y1; sy += kStep)
            for (int sx = x * pw / w; sx < x1; sx += kStep) {
              const engine::Color32 c = read.pixels[size_t(sy) * pw + sx];
              r += uint64_t(c.r) * c.a, g += uint64_t(c.g) * c.a, b += uint64_t(c.b) * c.a;
              a += c.a, ++n;
            }
          if (!n || !a) continue;
          out[size_t(y) * w + x] =
              engine::Color32{uint8_t(r / a), uint8_t(g / a), uint8_t(b / a), uint8_t(a / n)};
        }
    }
  }
}

}  // namespace pomelu::projects
