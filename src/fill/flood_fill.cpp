// The flood-fill kernel; see flood_fill.h. While the workers claim, the picture is only read;
// each pixel's claim is its bit in the claim bitmap, set by one atomic fetch_or.
#include "fill/flood_fill.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/render/pixels.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "fill/bit_rows.h"
#include "fill/read_back.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pomelu::fill {

namespace {

// A pixel as one 32-bit word, read and written through the picture's Color32 storage.
typedef uint32_t __attribute__((may_alias)) Word;

uint32_t ToWord(engine::Color32 c) {
  return std::bit_cast<uint32_t>(c);
}
engine::Color32 ToColor(uint32_t w) {
  return std::bit_cast<engine::Color32>(w);
}

using bit_rows::Bits;
using bit_rows::EqualBits;
using bit_rows::kAll;

// Spins until `ready` holds or about two milliseconds have passed: the steps are far shorter
// than the time a thread woken from sleep may wait for a core. Only with a core to spare for
// every worker and the owner; with fewer, the spinning would keep the one waited for from running.
template <typename Ready>
void SpinAWhile(Ready ready) {
  static const bool spareCores = std::thread::hardware_concurrency() > FloodFill::kWorkers;
  if (!spareCores) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  for (int i = 1; !ready(); ++i) {
#if defined(__SSE2__)
    _mm_pause();
#endif
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return;
  }
}

}  // namespace

engine::Color32 Over(engine::Color32 top, engine::Color32 bottom) {
  if (bottom.a == 255) {
    // The same sums with the bottom's share 255 - ta and alpha 255, dividing by a constant (the
    // fill's underlay, one division per channel for thousands of edge pixels).
    const uint32_t ta = top.a, ba = 255 - ta;
    auto mix = [&](uint32_t t, uint32_t b) { return uint8_t((t * ta + b * ba + 127) / 255); };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
  }
  const uint32_t ta = top.a, ba = bottom.a * (255 - ta) / 255;  // bottom's share, 0..255
  const uint32_t a = ta + ba;
  if (a == 0) return {0, 0, 0, 0};
  auto mix = [&](uint32_t t, uint32_t b) { return uint8_t((t * ta + b * ba + a / 2) / a); };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), uint8_t(a)};
}

bool FloodFill::Start(std::vector<engine::Color32> pixels, int w, int h, int x, int y,
                      engine::Color32 value) {
  if (busy_ || w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) return false;
  Join();
  color32s = std::move(pixels);
  fromArgb_ = false;
  if (drawing_) cairo_surface_destroy(std::exchange(drawing_, nullptr));
  if (makeDrawingForm) drawing_ = engine::NewMappedSurface(w, h);
  width = w, height = h, gx = x, gy = y;
  newValue = value;
  oldValue = (x >= 0 && y >= 0 && x < w && y < h) ? color32s[size_t(y) * w + x] : value;
  return Launch();
}

bool FloodFill::StartFromArgb(const uint8_t* argb, int stride, int w, int h, int x, int y,
                              engine::Color32 value) {
  if (busy_ || w <= 0 || h <= 0 || stride < 4 * w) return false;
  Join();
  // The copy keeps the workers off the layer's own picture, which may be drawn again meanwhile;
  // the buffers are kept from fill to fill.
  argbCopy_.resize(size_t(stride) * size_t(h));
  std::memcpy(argbCopy_.data(), argb, argbCopy_.size());
  argb_ = argbCopy_.data();
  argbStride_ = stride;
  if (drawing_) cairo_surface_destroy(std::exchange(drawing_, nullptr));
  if (makeDrawingForm) drawing_ = engine::NewMappedSurface(w, h);
  return LaunchFromArgb(w, h, x, y, value);
}

bool FloodFill::StartFromSurface(cairo_surface_t* picture, int w, int h, int x, int y,
                                 engine::Color32 value) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> ref(picture, cairo_surface_destroy);
  if (busy_ || w <= 0 || h <= 0 || !picture ||
      cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_width(picture) != w || cairo_image_surface_get_height(picture) != h)
    return false;
  Join();
  cairo_surface_flush(picture);
  argb_ = cairo_image_surface_get_data(picture);
  argbStride_ = cairo_image_surface_get_stride(picture);
  if (drawing_) cairo_surface_destroy(drawing_);
  // The picture read back becomes the drawing form, whatever makeDrawingForm says: it is the
  // kernel's until the picture is taken.
  makeDrawingForm = true;
  drawing_ = ref.release();
  return LaunchFromArgb(w, h, x, y, value);
}

bool FloodFill::LaunchFromArgb(int w, int h, int x, int y, engine::Color32 value) {
  // The picture read back is sized by worker 0 (PrepareOutputs): the first fill's 9 MB are not
  // taken in the frame of the tap.
  fromArgb_ = true;
  width = w, height = h, gx = x, gy = y;
  newValue = value;
  oldValue = value;
  if (x >= 0 && y >= 0 && x < w && y < h) {
    engine::ArgbRectToStraightBottomUp(argb_, argbStride_, h, x, y, 1, 1, &oldValue);
    FilterColorPass(&oldValue, 1);
  }
  return Launch();
}

bool FloodFill::Launch() {
  const int w = width, h = height;
  old_ = ToWord(oldValue);
  new_ = ToWord(newValue);
  // The bitmaps are kept from fill to fill; the workers clear the claims of their rows.
  wordsPerRow_ = (w + 63) / 64;
  const size_t words = size_t(wordsPerRow_) * size_t(h);
  if (bitmapWords_ != words) {
    oldBits_ = std::make_unique_for_overwrite<uint64_t[]>(words);
    claims_ = std::make_unique_for_overwrite<uint64_t[]>(words);
    bitmapWords_ = words;
  }
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  overChanged_ = {};
  // The layer with the fill over it is made by worker 0, beside the frames: its memory is not
  // taken (nor, with no block kept, mapped and zeroed) in the frame of the tap.
  wantOverLayer_ = makeOverLayer && fromArgb_ && drawing_;
  if (view_ && !wantOverLayer_) cairo_surface_destroy(std::exchange(view_, nullptr));
  viewChanged_ = {};
  formWritten_.store(0, std::memory_order_relaxed);
  busy_ = true;
  prepared_.store(0, std::memory_order_relaxed);
  claimsDone_.store(0, std::memory_order_relaxed);
  markedDone_.store(0, std::memory_order_relaxed);
  recoloured_.store(0, std::memory_order_relaxed);
  markNext_.store(0, std::memory_order_relaxed);
  readNext_.store(0, std::memory_order_relaxed);
  blockOwner_.resize(size_t((h + kBlockRows - 1) / kBlockRows));
  blockState_.assign(blockOwner_.size(), kUnmarked);
  for (auto& f : tEnd_) f.Clear();
  int started = 0;
  if (oneThread_) {
    RunRemainingHere(0);
    return true;
  }
  try {
    for (; started < kWorkers; ++started)
      threads_[started] =
          std::thread([this, started,
                       task = engine::BackgroundTask("paint bucket fill worker " +
                                                     std::to_string(started))]() mutable {
            Worker(started);
            task.Finish();
          });
  } catch (const std::system_error&) {
    // No more threads: the remaining workers' steps run here.
    RunRemainingHere(started);
  }
  return true;
}

void FloodFill::RunRemainingHere(int started) {
  if (started == 0) PrepareOutputs();
  for (int k = started; k < kWorkers; ++k) Arrive(prepared_);
  WaitFor(prepared_);
  // Each step of all of them before the next, so that the started workers' waits at the end of
  // each step end.
  for (int k = started; k < kWorkers; ++k) Claims(k), Arrive(claimsDone_);
  for (int k = started; k < kWorkers; ++k) Arrive(markedDone_);
  WaitFor(markedDone_);
  ReadBackRest();
  for (int k = started; k < kWorkers; ++k) Recolour(k);
  if (drawing_) {
    for (int k = started; k < kWorkers; ++k) Arrive(recoloured_);
    WaitFor(recoloured_);
    for (int k = started; k < kWorkers; ++k) MakeDrawingRows(k);
    if (view_) {
      for (int k = started; k < kWorkers; ++k) Arrive(formWritten_);
      WaitFor(formWritten_);
      for (int k = started; k < kWorkers; ++k) PaintViewRows(k);
    }
  }
  for (int k = started; k < kWorkers; ++k) tEnd_[k].Set();
}

void FloodFill::RunOnOneThread(std::vector<engine::Color32>& pixels, int w, int h, int x, int y,
                               engine::Color32 value) {
  FloodFill f;
  f.oneThread_ = true;
  f.Start(std::move(pixels), w, h, x, y, value);
  pixels = f.TakePicture();
}

bool FloodFill::Done() const {
  for (const auto& f : tEnd_)
    if (!f.IsSet()) return false;
  return busy_;
}

bool FloodFill::DoneSeen() const {
  for (const auto& f : tEnd_)
    if (!f.Seen()) return false;
  return busy_;
}

void FloodFill::Join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

std::vector<engine::Color32> FloodFill::TakePicture() {
  Join();
  busy_ = false;
  for (auto& f : tEnd_) f.Clear();
  if (drawing_) cairo_surface_destroy(std::exchange(drawing_, nullptr));
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  if (view_) cairo_surface_destroy(std::exchange(view_, nullptr));
  return std::move(color32s);
}

cairo_surface_t* FloodFill::TakeDrawingForm() {
  Join();
  busy_ = false;
  for (auto& f : tEnd_) f.Clear();
  if (overLayer_) cairo_surface_destroy(std::exchange(overLayer_, nullptr));
  if (view_) cairo_surface_destroy(std::exchange(view_, nullptr));
  // The straight picture stays, as memory for the next fill.
  return std::exchange(drawing_, nullptr);
}

void FloodFill::Run(std::vector<engine::Color32>& pixels, int w, int h, int x, int y,
                    engine::Color32 value) {
  FloodFill f;
  f.Start(std::move(pixels), w, h, x, y, value);
  // The fill is short: watching the flags a while ends the wait sooner than sleeping in the join.
  SpinAWhile([&] { return f.Done(); });
  f.Join();
  pixels = f.TakePicture();
}

void FloodFill::Arrive(std::atomic<int>& step) {
  step.fetch_add(1, std::memory_order_acq_rel);
  step.notify_all();
}

void FloodFill::WaitFor(const std::atomic<int>& step) {
  SpinAWhile([&] { return step.load(std::memory_order_acquire) >= kWorkers; });
  int n = step.load(std::memory_order_acquire);
  while (n < kWorkers) {
    step.wait(n, std::memory_order_acquire);
    n = step.load(std::memory_order_acquire);
  }
}

void FloodFill::PrepareOutputs() {
  const size_t n = size_t(width) * size_t(height);
  if (fromArgb_ && color32s.size() != n) color32s.resize(n);
  if (wantOverLayer_) overLayer_ = engine::NewMappedSurface(width, height);
}

void FloodFill::Worker(int k) {
  if (k == 0) PrepareOutputs();
  Arrive(prepared_);
  WaitFor(prepared_);
  Claims(k);
  Arrive(claimsDone_);
  MarkAhead(k);
  Arrive(markedDone_);
  WaitFor(markedDone_);
  ReadBackRest();
  Recolour(k);
  if (drawing_) {
    Arrive(recoloured_);
    WaitFor(recoloured_);
    MakeDrawingRows(k);
    if (view_) {
      Arrive(formWritten_);
      WaitFor(formWritten_);
      PaintViewRows(k);
    }
  }
  tEnd_[k].Set();
}

// Rows of block b, read back from the copy of the drawn layer through both passes.
void FloodFill::ReadBackBlock(int b) {
  const int y0 = b * kBlockRows, rows = std::min(height, y0 + kBlockRows) - y0;
  engine::Color32* out = color32s.data() + size_t(y0) * width;
  engine::ArgbRectToStraightBottomUp(argb_, argbStride_, height, 0, y0, width, rows, out);
  FilterColorPass(out, size_t(rows) * width);
}

// After the walks: the blocks no walk reached, shared out among the workers.
void FloodFill::ReadBackRest() {
  if (!fromArgb_) return;
  const int blocks = int(blockState_.size());
  for (int b; (b = readNext_.fetch_add(1, std::memory_order_relaxed)) < blocks;)
    if (blockState_[size_t(b)] == kUnmarked) ReadBackBlock(b);
}

void FloodFill::MakeDrawingRows(int k) {
  const int y0 = height * k / kWorkers, y1 = height * (k + 1) / kWorkers;
  if (y1 <= y0) return;
  const engine::IRect changed = WriteDrawingRows(color32s.data(), width, height, y0, y1, drawing_,
                                                 argb_, argbStride_, overLayer_);
  overChanged_[size_t(k)] = overChanged_[size_t(k)].Union(changed);
}

namespace {

// Premultiplied ARGB32 `s` over `d`, rounded as the renderer rounds a paint with cairo's "over":
// each channel of d scaled by 255 - alpha(s) (x·a + 128, plus its high byte, over 256), then
// s added, saturated.
inline uint32_t OverPremultiplied(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (s == 0) return d;
  const uint32_t ia = 255 - sa;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t t = ((d >> shift) & 0xff) * ia + 0x80;
    t = ((t + (t >> 8)) >> 8) + ((s >> shift) & 0xff);
    out |= std::min<uint32_t>(t, 255) << shift;
  }
  return out;
}

// `rows` rows of the layer with the drawing form `form` over it, from surface row `surfaceRow0`
// of `under` into `over`; the rectangle where they differ from `under`.
engine::IRect OverRows(const uint8_t* form, int formStride, const uint8_t* under, int underStride,
                       cairo_surface_t* overLayer, int width, int surfaceRow0, int rows) {
  const int overStride = cairo_image_surface_get_stride(overLayer);
  uint8_t* over = cairo_image_surface_get_data(overLayer);
  engine::IRect changed;
  for (int i = 0; i < rows; ++i) {
    const int row = surfaceRow0 + i;
    const auto* s = reinterpret_cast<const uint32_t*>(form + size_t(i) * size_t(formStride));
    const auto* d = reinterpret_cast<const uint32_t*>(under + size_t(row) * size_t(underStride));
    auto* o = reinterpret_cast<uint32_t*>(over + size_t(row) * size_t(overStride));
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = OverPremultiplied(s[x], d[x]);
      o[x] = v;
      if (v != d[x]) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first >= 0) changed = changed.Union({first, row, last + 1 - first, 1});
  }
  return changed;
}

}  // namespace

engine::IRect WriteDrawingRows(const engine::Color32* pixels, int width, int height, int y0, int y1,
                               cairo_surface_t* drawing, const uint8_t* under, int underStride,
                               cairo_surface_t* over) {
  if (y1 <= y0) return {};
  const int stride = cairo_image_surface_get_stride(drawing);
  uint8_t* form = cairo_image_surface_get_data(drawing);
  // Bottom-up rows y0 … y1 - 1 are the surface's rows height - y1 … height - 1 - y0.
  if (!over || form != under) {
    engine::StraightBottomUpToArgb(pixels + size_t(y0) * width, width, y1 - y0,
                                   form + size_t(height - y1) * size_t(stride), stride);
    if (!over) return {};
    return OverRows(form + size_t(height - y1) * size_t(stride), stride, under, underStride, over,
                    width, height - y1, y1 - y0);
  }
  // The drawing form takes the place of the picture read back, which the layer over it still
  // needs: a few rows at a time go through a buffer of their own.
  constexpr int kRows = 16;
  std::vector<uint8_t> rows(size_t(kRows) * size_t(width) * 4);
  const int rowBytes = width * 4;
  engine::IRect changed;
  for (int y = y0; y < y1; y += kRows) {
    const int n = std::min(kRows, y1 - y), top = height - (y + n);
    engine::StraightBottomUpToArgb(pixels + size_t(y) * width, width, n, rows.data(), rowBytes);
    changed =
        changed.Union(OverRows(rows.data(), rowBytes, under, underStride, over, width, top, n));
    for (int i = 0; i < n; ++i)
      std::memcpy(form + size_t(top + i) * size_t(stride), rows.data() + size_t(i) * rowBytes,
                  size_t(rowBytes));
  }
  return changed;
}

cairo_surface_t* FloodFill::TakeOverLayer(engine::IRect* changed) {
  Join();
  engine::IRect all;
  for (const engine::IRect& r : overChanged_) all = all.Union(r);
  if (changed) *changed = overLayer_ ? all : engine::IRect{};
  if (overLayer_) cairo_surface_mark_dirty(overLayer_);
  return std::exchange(overLayer_, nullptr);
}

void FloodFill::SetView(cairo_surface_t* picture, const engine::Affine2& formToView) {
  // The workers may be painting into the one they have.
  if (busy_) {
    if (picture) cairo_surface_destroy(picture);
    return;
  }
  if (view_) cairo_surface_destroy(view_);
  view_ = picture;
  formToView_ = formToView;
}

void FloodFill::PaintViewRows(int k) {
  // In one piece, by one worker: cairo samples a scaled picture from where a paint starts, and
  // the renderer paints the element over the whole view.
  if (k != 0) return;
  viewChanged_[0] = PaintOverView(view_, drawing_, width, height, formToView_, 0,
                                  cairo_image_surface_get_height(view_));
}

cairo_surface_t* FloodFill::TakeViewOver(engine::IRect* changed) {
  Join();
  engine::IRect all;
  for (const engine::IRect& r : viewChanged_) all = all.Union(r);
  if (changed) *changed = view_ ? all : engine::IRect{};
  if (view_) cairo_surface_mark_dirty(view_);
  return std::exchange(view_, nullptr);
}

engine::IRect PaintOverView(cairo_surface_t* view, cairo_surface_t* form, int formWidth,
                            int formHeight, const engine::Affine2& formToView, int y0, int y1) {
  const int vw = cairo_image_surface_get_width(view), vh = cairo_image_surface_get_height(view);
  y0 = std::max(y0, 0), y1 = std::min(y1, vh);
  if (y1 <= y0) return {};
  const int stride = cairo_image_surface_get_stride(view);
  uint8_t* data = cairo_image_surface_get_data(view);
  const size_t rowBytes = size_t(vw) * 4;
  std::vector<uint8_t> before(size_t(y1 - y0) * rowBytes);
  for (int y = y0; y < y1; ++y)
    std::memcpy(&before[size_t(y - y0) * rowBytes], data + size_t(y) * size_t(stride), rowBytes);
  // Surfaces of this thread's own over the shared memory: cairo's objects are not shared between
  // threads, the rows painted here are this thread's alone, and the form is only read.
  cairo_surface_t* target =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, vw, vh, stride);
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      cairo_image_surface_get_data(form), CAIRO_FORMAT_ARGB32, formWidth, formHeight,
      cairo_image_surface_get_stride(form));
  cairo_t* cr = cairo_create(target);
  // Whole rows, as the renderer redraws a kept picture: the same pixels as painting it whole.
  cairo_rectangle(cr, 0, y0, vw, y1 - y0);
  cairo_clip(cr);
  engine::SpriteRenderer::PaintPicture(cr, source, {0, 0, formWidth, formHeight}, formHeight,
                                       engine::FilterMode::Point, formToView, false, 1.0);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  engine::IRect changed;
  for (int y = y0; y < y1; ++y) {
    const auto* was = reinterpret_cast<const uint32_t*>(&before[size_t(y - y0) * rowBytes]);
    const auto* now = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    int first = -1, last = -1;
    for (int x = 0; x < vw; ++x)
      if (was[x] != now[x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) changed = changed.Union({first, y, last + 1 - first, 1});
  }
  return changed;
}

int FloodFill::NearBlock(int m) const {
  const int blocks = int(blockOwner_.size());
  const int g = std::clamp(gy / kBlockRows, 0, blocks - 1);
  const int up = blocks - 1 - g, down = g, both = std::min(up, down);
  if (m <= 2 * both) return m % 2 == 1 ? g + (m + 1) / 2 : g - m / 2;
  return up > down ? g + m - both : g - (m - both);
}

template <typename RowStep>
void FloodFill::ForEachOwnBlock(int k, RowStep step) {
  for (int m = 0; m < int(blockOwner_.size()); ++m) {
    const int b = NearBlock(m);
    if (blockState_[size_t(b)] != kMarked || blockOwner_[size_t(b)] != k) continue;
    for (int y = b * kBlockRows; y < std::min(height, (b + 1) * kBlockRows); ++y) step(y);
  }
}

// Marks block b (rows b * kBlockRows on) as worker k's: which of its pixels have the old colour,
// and no claims yet.
void FloodFill::MarkBlock(int b, int k) {
  if (fromArgb_) ReadBackBlock(b);
  const Word* px = reinterpret_cast<const Word*>(color32s.data());
  const int wpr = wordsPerRow_;
  blockOwner_[size_t(b)] = uint8_t(k);
  for (int y = b * kBlockRows; y < std::min(height, (b + 1) * kBlockRows); ++y) {
    const Word* line = px + size_t(y) * width;
    uint64_t* bits = oldBits_.get() + size_t(y) * wpr;
    uint64_t* claims = claims_.get() + size_t(y) * wpr;
    for (int i = 0; i < wpr; ++i) {
      bits[i] = EqualBits(line + i * 64, std::min(64, width - i * 64), old_);
      claims[i] = 0;
    }
  }
}

// Takes block b to mark when no one has; false when someone has.
bool FloodFill::TakeBlock(int b) {
  uint8_t state = kUnmarked;
  return std::atomic_ref(blockState_[size_t(b)])
      .compare_exchange_strong(state, kMarking, std::memory_order_acquire);
}

void FloodFill::EnsureMarked(int y, int k) {
  const int b = y / kBlockRows;
  std::atomic_ref state(blockState_[size_t(b)]);
  if (state.load(std::memory_order_acquire) == kMarked) return;
  if (TakeBlock(b)) {
    MarkBlock(b, k);
    state.store(kMarked, std::memory_order_release);
    return;
  }
  // Another worker is marking it: a matter of microseconds.
  for (int i = 1; state.load(std::memory_order_acquire) != kMarked; ++i) {
#if defined(__SSE2__)
    _mm_pause();
#endif
    if (i % 256 == 0) std::this_thread::yield();
  }
}

// A worker whose walk has ended marks the blocks nearest the tap that no one has marked yet,
// ahead of the walks still going, until every walk has ended.
void FloodFill::MarkAhead(int k) {
  if (old_ == new_) return;
  const int blocks = int(blockOwner_.size());
  while (claimsDone_.load(std::memory_order_acquire) < kWorkers) {
    const int n = markNext_.fetch_add(1, std::memory_order_relaxed);
    if (n >= blocks) return;
    const int b = NearBlock(n);
    if (!TakeBlock(b)) continue;
    MarkBlock(b, k);
    std::atomic_ref(blockState_[size_t(b)]).store(kMarked, std::memory_order_release);
  }
}

// Step 1: worker k's claims from its seed. A run is a stretch of a row whose pixels have the old
// colour and belong to the area (each lies beside a claimed pixel, or is the seed). The worker
// widens it over the unclaimed pixels of the old colour beside it, claims it word by word, and
// looks for unclaimed pixels of the old colour above and below the pixels it won: those are the
// runs it visits next, depth first, onward in the direction the run was found in first. Pixels
// of the run that another worker won are that worker's to look beyond; so are the claimed pixels
// that end the widening.
void FloodFill::Claims(int k) {
  if (old_ == new_) return;
  const int sx = gx + kSeedDx[k], sy = gy + kSeedDy[k];
  if (sx < 0 || sy < 0 || sx >= width || sy >= height) return;  // the seed is refused
  EnsureMarked(sy, k);
  const int wpr = wordsPerRow_;
  const uint64_t* old = oldBits_.get();
  uint64_t* claims = claims_.get();
  // Unclaimed pixels of the old colour, as seen now (claims only ever get added).
  auto unclaimed = [&](size_t w) {
    return old[w] & ~std::atomic_ref(claims[w]).load(std::memory_order_relaxed);
  };
  if (((old[size_t(sy) * wpr + sx / 64] >> (sx % 64)) & 1) == 0) return;  // another colour

  struct Run {
    int32_t y, a, b, dir;  // row, first and last pixel, the way from the row it was found from
  };
  std::vector<Run> stack;
  std::vector<uint64_t> won(static_cast<size_t>(wpr));
  stack.push_back({sy, sx, sx, kSeedDy[k]});
  while (!stack.empty()) {
    const Run r = stack.back();
    stack.pop_back();
    const size_t row = size_t(r.y) * wpr;
    // Widen to the left of a and to the right of b over unclaimed pixels of the old colour.
    int wl = r.a >> 6;
    uint64_t stop = ~unclaimed(row + wl) & ((1ull << (r.a & 63)) - 1);
    while (stop == 0 && wl > 0) stop = ~unclaimed(row + --wl);
    const int L = stop == 0 ? 0 : wl * 64 + 64 - std::countl_zero(stop);
    int wr = r.b >> 6;
    stop = ~unclaimed(row + wr) & ~((2ull << (r.b & 63)) - 1);
    while (stop == 0 && wr + 1 < wpr) stop = ~unclaimed(row + ++wr);
    const int R = stop == 0 ? wr * 64 + 63 : wr * 64 + std::countr_zero(stop) - 1;
    // Claim L..R: one fetch_or per word; the pixels whose bits it newly set are this worker's.
    wl = L >> 6, wr = R >> 6;
    bool any = false;
    for (int i = wl; i <= wr; ++i) {
      const uint64_t want = Bits(i == wl ? L & 63 : 0, i == wr ? R & 63 : 63);
      std::atomic_ref c(claims[row + i]);
      uint64_t got = 0;
      if (want & ~c.load(std::memory_order_relaxed))
        got = want & ~c.fetch_or(want, std::memory_order_relaxed);
      won[size_t(i - wl)] = got;
      any = any || got != 0;
    }
    if (!any) continue;
    // The runs beside the won pixels in row ny, merged across words.
    auto look = [&](int ny, int dir) {
      if (ny < 0 || ny >= height) return;
      EnsureMarked(ny, k);
      const size_t nrow = size_t(ny) * wpr;
      int s = -1, e = -2;
      for (int i = wl; i <= wr; ++i) {
        uint64_t c = won[size_t(i - wl)];
        if (c != 0) c &= unclaimed(nrow + i);
        while (c != 0) {
          const int b0 = std::countr_zero(c);
          const uint64_t rest = ~c & (kAll << b0);
          const int b1 = rest != 0 ? std::countr_zero(rest) : 64;  // the run is bits b0..b1-1
          const int rs = i * 64 + b0, re = i * 64 + b1 - 1;
          if (rs == e + 1) {
            e = re;
          } else {
            if (s >= 0) stack.push_back({ny, s, e, dir});
            s = rs, e = re;
          }
          c = b1 == 64 ? 0 : c & (kAll << b1);
        }
      }
      if (s >= 0) stack.push_back({ny, s, e, dir});
    };
    look(r.y - r.dir, -r.dir);
    look(r.y + r.dir, r.dir);  // pushed last: visited first
  }
}

// Step 2, on the blocks worker k marked: every claimed pixel gets the new colour; each partly
// transparent pixel that touches the area (corners included) and is not of the old colour becomes
// itself drawn over the new colour, so the outline's antialiasing blends into the fill instead of
// into the paper. A translucent fill colour puts nothing under the edges.
void FloodFill::Recolour(int k) {
  if (old_ == new_) return;
  Word* px = reinterpret_cast<Word*>(color32s.data());
  const int wpr = wordsPerRow_;
  const uint64_t* old = oldBits_.get();
  uint64_t* claims = claims_.get();
  const bool opaqueFill = newValue.a == 255;
  const uint64_t lastWord = Bits(0, (width - 1) & 63);  // the columns of a row's last word
  auto claimed = [&](size_t w) {
    return std::atomic_ref(claims[w]).load(std::memory_order_relaxed);
  };
  // Rows no walk reached were never marked: no claims there.
  auto marked = [&](int y) { return blockState_[size_t(y / kBlockRows)] == kMarked; };
  // Per word of the row: the claims in it and in the rows above and below, with a clear word on
  // either side.
  std::vector<uint64_t> nearBuf(static_cast<size_t>(wpr) + 2);
  uint64_t* near = nearBuf.data() + 1;
  ForEachOwnBlock(k, [&](int y) {
    const size_t row = size_t(y) * wpr;
    Word* line = px + size_t(y) * width;
    bool any = false;
    for (int i = 0; i < wpr; ++i) {
      const uint64_t f = claimed(row + i);
      any = any || f != 0;
      Word* p = line + i * 64;
      if (f == kAll) {
        std::fill_n(p, 64, new_);
        continue;
      }
      for (uint64_t c = f; c != 0;) {
        const int b0 = std::countr_zero(c);
        const uint64_t rest = ~c & (kAll << b0);
        const int b1 = rest != 0 ? std::countr_zero(rest) : 64;
        std::fill(p + b0, p + b1, new_);
        c = b1 == 64 ? 0 : c & (kAll << b1);
      }
    }
    if (!opaqueFill) return;
    for (int i = 0; i < wpr; ++i) {
      uint64_t c = claimed(row + i);
      if (y > 0 && marked(y - 1)) c |= claimed(row - wpr + i);
      if (y + 1 < height && marked(y + 1)) c |= claimed(row + wpr + i);
      near[i] = c;
      any = any || c != 0;
    }
    if (!any) return;
    for (int i = 0; i < wpr; ++i) {
      const uint64_t d = near[i];
      uint64_t edges = d | (d << 1) | (d >> 1) | (near[i - 1] >> 63) | (near[i + 1] << 63);
      if (edges == 0) continue;
      edges &= ~claimed(row + i) & ~old[row + i];
      if (i == wpr - 1) edges &= lastWord;
      for (Word* p = line + i * 64; edges != 0; edges &= edges - 1) {
        Word& q = p[std::countr_zero(edges)];
        const engine::Color32 v = ToColor(q);
        if (v.a > 0 && v.a < 255) q = ToWord(Over(v, newValue));
      }
    }
  });
}

}  // namespace pomelu::fill
