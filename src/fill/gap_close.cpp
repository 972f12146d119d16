// The bucket's fill that closes small gaps; see gap_close.h. Everything works on bitmaps of one
// bit per pixel (rows of 64-bit words, bit x % 64 of word x / 64, the bits beyond the width
// clear), so the thickening, the walk and the growing back each touch 64 pixels a step.
#include "fill/gap_close.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "engine/platform/threads.h"
#include "engine/render/pixels.h"
#include "engine/render/texture.h"
#include "fill/bit_rows.h"
#include "fill/flood_fill.h"
#include "fill/read_back.h"

namespace pomelu::fill {

namespace {

using engine::Color32;
using Bitmap = std::vector<uint64_t>;

uint32_t ToWord(Color32 c) {
  return std::bit_cast<uint32_t>(c);
}

using bit_rows::Bits;
using bit_rows::EqualBits;

struct Grid {
  int width, height, wpr;
  uint64_t lastWord;  // the columns of a row's last word
  size_t At(int y) const { return size_t(y) * size_t(wpr); }
};

// Row `in` of the bitmap, each pixel widened to the pixels from `left` before it to `right`
// after it: a gap of left + right pixels between two set pixels is shut.
void WidenRow(const uint64_t* in, uint64_t* out, const Grid& g, int left, int right) {
  for (int i = 0; i < g.wpr; ++i) {
    const uint64_t prev = i > 0 ? in[i - 1] : 0, next = i + 1 < g.wpr ? in[i + 1] : 0;
    uint64_t o = in[i];
    // Pixel x is set when one of x - right .. x + left is.
    for (int s = 1; s <= left; ++s) o |= (in[i] >> s) | (next << (64 - s));
    for (int s = 1; s <= right; ++s) o |= (in[i] << s) | (prev >> (64 - s));
    out[i] = o;
  }
  out[g.wpr - 1] &= g.lastWord;
}

// The walk: F = the pixels of M 4-connected through M to one of the seeds. Returns the rows the
// area spans (lo > hi when it is empty).
// `ready(y)` makes row y of M valid before the walk reads it.
template <typename Map, typename Ready>
std::pair<int, int> Walk(const Map& M, Bitmap& F, const Grid& g,
                         const std::vector<std::pair<int, int>>& seeds, Ready ready) {
  std::vector<std::pair<int, int>> stack(seeds.rbegin(), seeds.rend());
  int lo = g.height, hi = -1;
  auto avail = [&](size_t w) { return M[w] & ~F[w]; };
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    const size_t row = g.At(y);
    if (((avail(row + size_t(x >> 6)) >> (x & 63)) & 1) == 0) continue;
    int wl = x >> 6;
    uint64_t stop = ~avail(row + wl) & ((1ull << (x & 63)) - 1);
    while (stop == 0 && wl > 0) stop = ~avail(row + --wl);
    const int L = stop == 0 ? 0 : wl * 64 + 64 - std::countl_zero(stop);
    int wr = x >> 6;
    stop = ~avail(row + wr) & ~((2ull << (x & 63)) - 1);
    while (stop == 0 && wr + 1 < g.wpr) stop = ~avail(row + ++wr);
    const int R = stop == 0 ? wr * 64 + 63 : wr * 64 + std::countr_zero(stop) - 1;
    wl = L >> 6, wr = R >> 6;
    for (int i = wl; i <= wr; ++i) F[row + i] |= Bits(i == wl ? L & 63 : 0, i == wr ? R & 63 : 63);
    lo = std::min(lo, y), hi = std::max(hi, y);
    // One seed for each run of free pixels beside L..R in the rows below and above.
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= g.height) continue;
      ready(ny);
      const size_t nrow = g.At(ny);
      uint64_t carry = 0;
      for (int i = wl; i <= wr; ++i) {
        const uint64_t c = avail(nrow + i) & Bits(i == wl ? L & 63 : 0, i == wr ? R & 63 : 63);
        for (uint64_t starts = c & ~((c << 1) | carry); starts != 0; starts &= starts - 1)
          stack.push_back({i * 64 + std::countr_zero(starts), ny});
        carry = c >> 63;
      }
    }
  }
  return {lo, hi};
}

// The eight neighbours of the set pixels of rows `up`, `mid` and `down`, and those pixels.
inline uint64_t Around(const uint64_t* up, const uint64_t* mid, const uint64_t* down, int i,
                       const Grid& g) {
  auto col = [&](int j) {
    if (j < 0 || j >= g.wpr) return uint64_t(0);
    return (up ? up[j] : 0) | mid[j] | (down ? down[j] : 0);
  };
  const uint64_t c = col(i);
  return c | (c << 1) | (c >> 1) | (col(i - 1) >> 63) | (col(i + 1) << 63);
}

// The four neighbours of the set pixels of row `mid` (and of rows `up` and `down` beside them),
// and those pixels: one step of a walk, so growing never jumps a diagonal line.
inline uint64_t Beside(const uint64_t* up, const uint64_t* mid, const uint64_t* down, int i,
                       const Grid& g) {
  const uint64_t c = mid[i];
  uint64_t o = c | (c << 1) | (c >> 1) | (up ? up[i] : 0) | (down ? down[i] : 0);
  if (i > 0) o |= mid[i - 1] >> 63;
  if (i + 1 < g.wpr) o |= mid[i + 1] << 63;
  return o;
}

}  // namespace

int ClampGapClose(int n) {
  return std::clamp(n, 0, kMaxGapClose);
}

void FillClosingGaps(std::vector<Color32>& pixels, int width, int height, int gx, int gy,
                     Color32 newValue, int gap) {
  gap = ClampGapClose(gap);
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return;
  if (gx < 0 || gy < 0 || gx >= width || gy >= height) return;
  const uint32_t oldWord = ToWord(pixels[size_t(gy) * width + gx]), newWord = ToWord(newValue);
  if (oldWord == newWord) return;
  const Grid g{width, height, (width + 63) / 64, Bits(0, (width - 1) & 63)};
  const size_t words = g.At(height);
  // The bitmaps are made a row at a time as the walk and the growing reach it: a fill of a
  // small area reads little more of the picture than the exact kernel does.
  // old: the pixels of the tapped colour. wide: the line (every other pixel) widened along the
  // row. free: the pixels of the tapped colour the thickened line leaves open.
  // The line is thickened by `left` pixels to the left and below and `right` to the right and
  // above, so that a gap of left + right = gap pixels across or along the rows is shut.
  const int left = gap / 2, right = gap - left;
  // Only the claimed area starts clear; the others are written row by row before they are read.
  auto uncleared = [&] { return std::make_unique_for_overwrite<uint64_t[]>(words); };
  const std::unique_ptr<uint64_t[]> old = uncleared(), wide = uncleared(), free = uncleared();
  std::vector<uint8_t> oldMade(size_t(height), 0), freeMade(size_t(height), 0);
  std::vector<uint64_t> lineRow(size_t(g.wpr));
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pixels.data());
  auto makeOld = [&](int y) {
    if (oldMade[size_t(y)]) return;
    oldMade[size_t(y)] = 1;
    uint64_t* o = &old[g.At(y)];
    for (int i = 0; i < g.wpr; ++i) {
      o[i] = EqualBits(px + size_t(y) * width + i * 64, std::min(64, width - i * 64), oldWord);
      lineRow[size_t(i)] = ~o[i];
    }
    lineRow[size_t(g.wpr - 1)] &= g.lastWord;
    WidenRow(lineRow.data(), &wide[g.At(y)], g, left, right);
  };
  auto makeFree = [&](int y) {
    if (freeMade[size_t(y)]) return;
    freeMade[size_t(y)] = 1;
    const int y0 = std::max(0, y - left), y1 = std::min(height - 1, y + right);
    for (int r = y0; r <= y1; ++r) makeOld(r);
    makeOld(y);
    for (int i = 0; i < g.wpr; ++i) {
      uint64_t shut = 0;
      for (int r = y0; r <= y1; ++r) shut |= wide[g.At(r) + i];
      free[g.At(y) + i] = old[g.At(y) + i] & ~shut;
    }
  };
  auto bit = [&](const std::unique_ptr<uint64_t[]>& b, int x, int y) {
    return ((b[g.At(y) + size_t(x >> 6)] >> (x & 63)) & 1) != 0;
  };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  std::vector<std::pair<int, int>> seeds;
  for (int k = 0; k < FloodFill::kWorkers; ++k) {
    const int sx = gx + FloodFill::kSeedDx[k], sy = gy + FloodFill::kSeedDy[k];
    if (gap > 0 && inside(sx, sy) && (makeFree(sy), bit(free, sx, sy))) seeds.push_back({sx, sy});
  }
  // The tap lies where the thickened line covers everything: the exact area instead.
  const bool exact = seeds.empty();
  if (exact) {
    for (int k = 0; k < FloodFill::kWorkers; ++k) {
      const int sx = gx + FloodFill::kSeedDx[k], sy = gy + FloodFill::kSeedDy[k];
      if (inside(sx, sy) && (makeOld(sy), bit(old, sx, sy))) seeds.push_back({sx, sy});
    }
  }
  Bitmap F(words);
  auto [lo, hi] = exact ? Walk(old, F, g, seeds, makeOld) : Walk(free, F, g, seeds, makeFree);
  if (lo > hi) return;
  // Grown back out over the pixels of the tapped colour the thickening covered, a step to the
  // four neighbours at a time: a covered pixel lies at most `right` pixels across and as many
  // along the rows from the area, so 2 × right steps bring the fill to the line. Like the walk,
  // the growing stays on pixels of the tapped colour that touch along a side, so it reaches
  // nothing the exact fill would not.
  if (!exact) {
    const std::unique_ptr<uint64_t[]> next = uncleared();
    for (int step = 0; step < 2 * right; ++step) {
      lo = std::max(0, lo - 1), hi = std::min(height - 1, hi + 1);
      makeOld(lo), makeOld(hi);
      for (int y = lo; y <= hi; ++y) {
        const uint64_t* mid = &F[g.At(y)];
        const uint64_t* up = y + 1 < height ? mid + g.wpr : nullptr;
        const uint64_t* down = y > 0 ? mid - g.wpr : nullptr;
        for (int i = 0; i < g.wpr; ++i)
          next[g.At(y) + i] = mid[i] | (Beside(up, mid, down, i, g) & old[g.At(y) + i]);
      }
      std::copy(next.get() + g.At(lo), next.get() + g.At(hi + 1), F.begin() + ptrdiff_t(g.At(lo)));
    }
  }
  // Recolour, and put the fill colour under the partly transparent line pixels that touch the
  // area (corners included), so that the antialiased outline blends into the fill.
  uint32_t* out = reinterpret_cast<uint32_t*>(pixels.data());
  const bool opaqueFill = newValue.a == 255;
  for (int y = std::max(0, lo - 1); y <= std::min(height - 1, hi + 1); ++y) makeOld(y);
  for (int y = std::max(0, lo - 1); y <= std::min(height - 1, hi + 1); ++y) {
    const size_t row = g.At(y);
    uint32_t* line = out + size_t(y) * width;
    for (int i = 0; i < g.wpr; ++i)
      for (uint64_t c = F[row + i]; c != 0; c &= c - 1)
        line[i * 64 + std::countr_zero(c)] = newWord;
    if (!opaqueFill) continue;
    const uint64_t* mid = &F[row];
    const uint64_t* up = y + 1 < height ? mid + g.wpr : nullptr;
    const uint64_t* down = y > 0 ? mid - g.wpr : nullptr;
    for (int i = 0; i < g.wpr; ++i) {
      uint64_t edges = Around(up, mid, down, i, g) & ~mid[i] & ~old[row + i];
      if (i == g.wpr - 1) edges &= g.lastWord;
      for (; edges != 0; edges &= edges - 1) {
        uint32_t& q = line[i * 64 + std::countr_zero(edges)];
        const Color32 v = std::bit_cast<Color32>(q);
        if (v.a > 0 && v.a < 255) q = std::bit_cast<uint32_t>(Over(v, newValue));
      }
    }
  }
}

GapCloseFill::~GapCloseFill() {
  Join();
  if (drawing_) cairo_surface_destroy(drawing_);
  if (overLayer_) cairo_surface_destroy(overLayer_);
  if (view_) cairo_surface_destroy(view_);
}

void GapCloseFill::SetView(cairo_surface_t* picture, const engine::Affine2& formToView) {
  // The worker may be painting into the one it has.
  if (busy_) {
    if (picture) cairo_surface_destroy(picture);
    return;
  }
  if (view_) cairo_surface_destroy(view_);
  view_ = picture;
  formToView_ = formToView;
}

cairo_surface_t* GapCloseFill::TakeViewOver(engine::IRect* changed) {
  Join();
  if (changed) *changed = view_ ? viewChanged_ : engine::IRect{};
  if (view_) cairo_surface_mark_dirty(view_);
  return std::exchange(view_, nullptr);
}

bool GapCloseFill::Start(std::vector<Color32> pixels, int width, int height, int gx, int gy,
                         Color32 newValue, int gap) {
  if (busy_ || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
    return false;
  Join();
  if (view_) cairo_surface_destroy(std::exchange(view_, nullptr));
  pixels_ = std::move(pixels);
  return Launch([this, width, height, gx, gy, newValue, gap] {
    FillClosingGaps(pixels_, width, height, gx, gy, newValue, gap);
  });
}

bool GapCloseFill::StartFromSurface(cairo_surface_t* picture, int width, int height, int gx, int gy,
                                    Color32 newValue, int gap, bool overLayer) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> ref(picture, cairo_surface_destroy);
  if (busy_ || width <= 0 || height <= 0 || !picture ||
      cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_width(picture) != width ||
      cairo_image_surface_get_height(picture) != height)
    return false;
  Join();
  cairo_surface_flush(picture);
  if (drawing_) cairo_surface_destroy(drawing_);
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  overChanged_ = {};
  viewChanged_ = {};
  if (view_ && !overLayer) cairo_surface_destroy(std::exchange(view_, nullptr));
  drawing_ = ref.release();
  uint8_t* argb = cairo_image_surface_get_data(drawing_);
  const int stride = cairo_image_surface_get_stride(drawing_);
  return Launch([this, argb, stride, width, height, gx, gy, newValue, gap, overLayer] {
    pixels_.resize(size_t(width) * size_t(height));
    engine::ArgbRectToStraightBottomUp(argb, stride, height, 0, 0, width, height, pixels_.data());
    FilterColorPass(pixels_.data(), pixels_.size());
    FillClosingGaps(pixels_, width, height, gx, gy, newValue, gap);
    if (overLayer) overLayer_ = engine::NewMappedSurface(width, height);
    // Bands of rows on helpers: each reads back only the rows it then writes.
    constexpr int kBands = 4;
    std::array<engine::IRect, kBands> changed{};
    engine::RunThreads(kBands, [&](int k) {
      changed[size_t(k)] =
          WriteDrawingRows(pixels_.data(), width, height, height * k / kBands,
                           height * (k + 1) / kBands, drawing_, argb, stride, overLayer_);
    });
    for (const engine::IRect& r : changed) overChanged_ = overChanged_.Union(r);
    if (!view_) return;
    // Once the whole form is written, in one piece (see PaintOverView).
    viewChanged_ = PaintOverView(view_, drawing_, width, height, formToView_, 0,
                                 cairo_image_surface_get_height(view_));
  });
}

bool GapCloseFill::Launch(std::function<void()> work) {
  done_.Clear();
  busy_ = true;
  auto run = [this, work = std::move(work)] {
    work();
    done_.Set();
  };
  try {
    worker_ = std::thread([run, task = engine::BackgroundTask("paint bucket gap fill")]() mutable {
      run();
      task.Finish();
    });
  } catch (const std::system_error&) {
    run();  // no thread to be had: the fill runs here
  }
  return true;
}

void GapCloseFill::Join() {
  if (worker_.joinable()) worker_.join();
}

std::vector<Color32> GapCloseFill::TakePicture() {
  Join();
  busy_ = false;
  done_.Clear();
  if (drawing_) cairo_surface_destroy(std::exchange(drawing_, nullptr));
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  if (view_) cairo_surface_destroy(std::exchange(view_, nullptr));
  return std::move(pixels_);
}

cairo_surface_t* GapCloseFill::TakeOverLayer(engine::IRect* changed) {
  Join();
  if (changed) *changed = overLayer_ ? overChanged_ : engine::IRect{};
  if (overLayer_) cairo_surface_mark_dirty(overLayer_);
  return std::exchange(overLayer_, nullptr);
}

cairo_surface_t* GapCloseFill::TakeDrawingForm() {
  Join();
  busy_ = false;
  done_.Clear();
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  if (view_) cairo_surface_destroy(std::exchange(view_, nullptr));
  if (drawing_) cairo_surface_mark_dirty(drawing_);
  // The straight picture stays, as memory for the next fill.
  return std::exchange(drawing_, nullptr);
}

}  // namespace pomelu::fill
