// Texture pixel storage and its two forms. Main thread only.
#include "engine/render/texture.h"

#include <cstring>

#include "engine/render/pixels.h"
#include "engine/render/surface_pool.h"

namespace engine {

// Holds a picture either as straight pixels in pixels_ or as the premultiplied surface cairo_, and
// converts when the other form is asked for. An empty pixels_ marks the surface as current, so the
// paths that build a surface also empty the vector, and ToStraight() drops the surface once it has
// been read. Pixel writes reach viewers through the version counter that Apply() raises.
// RenderTarget draws on the same surface factories and shows either a referenced picture or one of
// its own, made late and given up early to save memory.
Texture::Texture(int w, int h) : width_(w), height_(h) {}

Texture::~Texture() {
  if (cairo_) cairo_surface_destroy(cairo_);
}

namespace {
// Pictures at least this big take their memory from the system on their own (NewMappedSurface):
// they come and go with the pages, and the heap would keep what they leave resident.
constexpr size_t kMappedFromBytes = 1 << 20;

// The threshold includes its own value: 512 x 512 x 4 is exactly 1 << 20 bytes and is mapped,
// while 512 x 511 stays on the heap. The cast comes first so that the product is not computed in
// int.
cairo_surface_t* NewDrawingSurface(int width, int height) {
  return size_t(width) * height * 4 >= kMappedFromBytes ? NewMappedSurface(width, height)
                                                        : NewSurface(width, height);
}
}  // namespace

void Texture::ToStraight() const {
  if (!cairo_) return;
  pixels_.resize(size_t(width_) * height_);
  // Cairo may still hold drawing back, so it has to be flushed before the memory is read directly.
  cairo_surface_flush(cairo_);
  ArgbToStraightBottomUp(cairo_image_surface_get_data(cairo_),
                         cairo_image_surface_get_stride(cairo_), width_, height_, pixels_.data());
  // Drops only this texture's reference; an adopted surface lives on while someone else holds one.
  cairo_surface_destroy(cairo_);
  cairo_ = nullptr;
}

std::vector<Color32>& Texture::pixels() {
  ToStraight();
  if (pixels_.empty()) pixels_.assign(size_t(width_) * height_, Color32{});
  return pixels_;
}
const std::vector<Color32>& Texture::pixels() const {
  ToStraight();
  // Even a read allocates: after ReleasePixels() this makes a full-size clear picture, and
  // hasPixels() turns true again.
  if (pixels_.empty()) pixels_.assign(size_t(width_) * height_, Color32{});
  return pixels_;
}

void Texture::SetPixels(const std::vector<Color32>& p) {
  // A full-size array replaces every pixel, so the drawing form is dropped without the cost of
  // converting it back.
  if (p.size() == size_t(width_) * height_) {
    if (cairo_) cairo_surface_destroy(cairo_);
    cairo_ = nullptr;
    pixels_ = p;
    return;
  }
  // Any other size overwrites only the start of the present picture. Six pixels given to a 4 x 4
  // texture replace the bottom row and two pixels of the next; the other ten keep their values.
  auto& px = pixels();
  std::copy(p.begin(), p.begin() + std::min(p.size(), px.size()), px.begin());
}

void Texture::Fill(Color32 c) {
  if (cairo_) cairo_surface_destroy(cairo_);
  cairo_ = nullptr;
  pixels_.assign(size_t(width_) * height_, c);
}

uint8_t* Texture::BeginRawFill(bool fresh) {
  // Swapping with an empty vector frees the capacity, which clear() would keep. It also makes
  // CairoSurface() return the surface being filled instead of converting old pixels over it.
  std::vector<Color32>().swap(pixels_);
  if (cairo_) cairo_surface_destroy(cairo_);
  cairo_ = fresh ? NewFreshMappedSurface(width_, height_) : NewMappedSurface(width_, height_);
  cairo_surface_flush(cairo_);
  // The pointer lasts only as long as cairo_ does: pixels(), SetPixels(), Fill() and
  // ReleasePixels() all let the surface go.
  return cairo_image_surface_get_data(cairo_);
}

void Texture::FinishRawFill() {
  ConvertRawFill();
  FinishConvertedRawFill();
}

// Has to run exactly once for each fill, since a second pass would premultiply and flip rows that
// are already in the drawing form.
void Texture::ConvertRawFill() {
  if (!cairo_) return;
  StraightBottomUpToArgbInPlace(cairo_image_surface_get_data(cairo_), width_, height_,
                                cairo_image_surface_get_stride(cairo_));
}

void Texture::FinishConvertedRawFill() {
  if (!cairo_) return;
  // Tells cairo that its memory was written behind its back; this comes before the new version is
  // published.
  cairo_surface_mark_dirty(cairo_);
  Apply();
}

void Texture::Apply() {
  ++version_;
}

void Texture::ReleasePixels() {
  std::vector<Color32>().swap(pixels_);
  if (cairo_) cairo_surface_destroy(cairo_);
  cairo_ = nullptr;
  // Losing the picture is a change too, so the version rises here without a call to Apply().
  ++version_;
}

// The source is already premultiplied and top row first, so it skips ConvertRawFill(). Rows are
// copied one by one because the two strides may differ, and padding in the source is left behind.
void Texture::SetDrawingPixels(const uint8_t* argb, int stride) {
  uint8_t* dst = BeginRawFill();
  const int dstStride = cairo_image_surface_get_stride(cairo_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(dst + size_t(y) * dstStride, argb + size_t(y) * stride, size_t(width_) * 4);
  cairo_surface_mark_dirty(cairo_);
  Apply();
}

void Texture::AdoptDrawingSurface(cairo_surface_t* picture) {
  // Referenced before the old surface is let go, so that adopting the surface already held cannot
  // free it.
  cairo_surface_reference(picture);
  std::vector<Color32>().swap(pixels_);
  if (cairo_) cairo_surface_destroy(cairo_);
  cairo_ = picture;
  Apply();
}

cairo_surface_t* Texture::CairoSurface() {
  // In the drawing form already: the picture was not written since (pixels() turns it back).
  if (pixels_.empty()) return cairo_;
  if (!cairo_) cairo_ = NewDrawingSurface(width_, height_);
  cairo_surface_flush(cairo_);
  StraightBottomUpToArgb(pixels_.data(), width_, height_, cairo_image_surface_get_data(cairo_),
                         cairo_image_surface_get_stride(cairo_));
  cairo_surface_mark_dirty(cairo_);
  // Only after the conversion may the straight form go. A reference got earlier from pixels() now
  // sees an empty vector.
  std::vector<Color32>().swap(pixels_);
  return cairo_;
}

cairo_surface_t* NewSurface(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_mark_dirty(s);
  return s;
}

namespace {
struct Mapping {
  void* data;
  size_t bytes;
};
// Cairo tells user data apart by the address of the key, so its content does not matter.
const cairo_user_data_key_t kMappingKey{};
}  // namespace

namespace {
// Falls back to a heap surface when the size is zero or the pool has no memory to give. `populate`
// has no effect together with `fresh`.
cairo_surface_t* MappedSurface(int width, int height, bool populate, bool fresh) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const size_t bytes = size_t(stride) * size_t(height);
  // Memory of an earlier picture of this size when there is some: resident and cleared already.
  void* data = !bytes  ? nullptr
               : fresh ? surface_pool::TakeFresh(bytes)
                       : surface_pool::Take(bytes, populate);
  if (!data) return NewSurface(width, height);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
  // Cairo does not own memory passed to create_for_data, so the block's address and size travel
  // with the surface and are handed back when its last reference goes.
  auto* m = new Mapping{data, bytes};
  cairo_surface_set_user_data(s, &kMappingKey, m, [](void* p) {
    // Cleared or given back to the system on the pool's thread, not on the thread that lets the
    // picture go (the main thread, in the middle of a frame).
    auto* mapping = static_cast<Mapping*>(p);
    surface_pool::Give(mapping->data, mapping->bytes);
    delete mapping;
  });
  cairo_surface_mark_dirty(s);
  return s;
}
}  // namespace

cairo_surface_t* NewMappedSurface(int width, int height, bool populate) {
  return MappedSurface(width, height, populate, false);
}

cairo_surface_t* NewFreshMappedSurface(int width, int height) {
  return MappedSurface(width, height, false, true);
}

RenderTarget::RenderTarget(int w, int h) : width_(w), height_(h) {
  damage_.SetBounds({0, 0, w, h});
}

RenderTarget::~RenderTarget() {
  if (surface_) cairo_surface_destroy(surface_);
  if (shown_) cairo_surface_destroy(shown_);
}

// May allocate although it is const; a surface made here is still all zero, so `blank` needs no
// change.
cairo_surface_t* RenderTarget::surface() const {
  if (shown_) return shown_;
  if (!surface_) surface_ = NewDrawingSurface(width_, height_);
  return surface_;
}

// An own surface that exists already is kept with its drawing and its `blank` flag; only new
// memory sets the flag.
void RenderTarget::PrepareToDraw() {
  DrawOwn();
  if (surface_) return;
  // About to be drawn into: the memory is taken at once, faster than page by page.
  surface_ = size_t(width_) * height_ * 4 >= kMappedFromBytes
                 ? NewMappedSurface(width_, height_, true)
                 : NewSurface(width_, height_);
  blank = true;
}

void RenderTarget::ShowNothing() {
  DrawOwn();
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  blank = true;
}

void RenderTarget::ShowInstead(cairo_surface_t* picture) {
  // The reference comes first, so showing the same picture again cannot free it. Unlike
  // TakeOwnPicture(), this leaves damage and version as they are.
  cairo_surface_reference(picture);
  if (shown_) cairo_surface_destroy(shown_);
  shown_ = picture;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  blank = true;
}

cairo_surface_t* RenderTarget::TakeOwnPicture() {
  if (shown_) return nullptr;
  cairo_surface_t* s = surface();
  cairo_surface_flush(s);
  // Cleared without a destroy call: the target's reference passes to the caller, who must release
  // it.
  surface_ = nullptr;
  blank = true;
  // Its next drawing takes memory of this size at once: made ready beside the frames meanwhile.
  const size_t bytes = size_t(cairo_image_surface_get_stride(s)) * size_t(height_);
  if (bytes >= kMappedFromBytes) surface_pool::PrepareSpare(bytes);
  // What viewers saw has turned blank, so the whole area counts as changed.
  damage_.AddAll();
  Touch();
  return s;
}

void RenderTarget::DrawOwn() {
  if (!shown_) return;
  cairo_surface_destroy(shown_);
  shown_ = nullptr;
  blank = true;
}

// The result has the size asked for, and the parts outside the target stay clear. Asking for x =
// -2, w = 4, h = 1 at the bottom row of a target 100 wide reads two pixels and puts them at
// indexes 2 and 3.
std::vector<Color32> RenderTarget::ReadPixels(int x, int y, int w, int h) const {
  IRect r = IRect{x, y, w, h}.Intersect({0, 0, width_, height_});
  std::vector<Color32> out(size_t(std::max(0, w)) * std::max(0, h));
  if (r.empty() || r != IRect{x, y, w, h}) {
    if (r.empty()) return out;
  }
  cairo_surface_t* s = surface();
  cairo_surface_flush(s);
  std::vector<Color32> part(size_t(r.w) * r.h);
  ArgbRectToStraightBottomUp(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                             height_, r.x, r.y, r.w, r.h, part.data());
  for (int j = 0; j < r.h; ++j)
    std::copy(part.begin() + size_t(j) * r.w, part.begin() + size_t(j + 1) * r.w,
              out.begin() + size_t(j + r.y - y) * w + (r.x - x));
  return out;
}

const uint8_t* RenderTarget::FlushedArgb() const {
  cairo_surface_t* s = surface();
  cairo_surface_flush(s);
  return cairo_image_surface_get_data(s);
}

Color32 RenderTarget::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  cairo_surface_t* s = surface();
  cairo_surface_flush(s);
  // Rows are stored top first, so in a target 480 high y = 3 is memory row 476.
  auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                size_t(height_ - 1 - y) *
                                                    cairo_image_surface_get_stride(s));
  return UnpremultiplyArgb(row[x]);
}

}  // namespace engine
