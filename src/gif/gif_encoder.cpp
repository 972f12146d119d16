// GifEncoder; see gif_encoder.h.
#include "gif/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/platform/output_file.h"
#include "gif/neu_quant.h"

namespace gif {

namespace {

constexpr int kPaletteSize = 256;
// The colour cache of one frame; antialiased drawings have a few thousand distinct colours, so
// it rarely fills. When it does, the rest of the frame is looked up without it.
constexpr size_t kCacheSlots = size_t{1} << 16;
constexpr size_t kCacheMaxFill = kCacheSlots / 2;
constexpr size_t kFileBuffer = size_t{1} << 20;

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* f = static_cast<FILE*>(gif->UserData);
  return int(std::fwrite(bytes, 1, size_t(n), f));
}

}  // namespace

GifEncoder::GifEncoder() = default;

GifEncoder::~GifEncoder() {
  Close();
}

void GifEncoder::SetDelay(int ms) {
  // The file holds an unsigned 16-bit delay: a negative interval (a speed step below the
  // table) shows as 0, not as 655 seconds.
  delay_ = int(std::clamp<long>(std::lround(ms / 10.0), 0, 65535));
}

void GifEncoder::Close() {
  if (gif_) {
    int err = 0;
    // Frees giflib's state; the trailer it writes here is harmless in a file being abandoned.
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }
  // An unfinished file never reaches its name.
  out_.Abandon();
  file_ = nullptr;
}

void GifEncoder::Fail(const char* what) {
  int e = errno ? errno : EIO;
  Close();
  throw std::system_error(e, std::generic_category(), std::string(what) + " '" + path_ + "'");
}

void GifEncoder::Start(const std::string& file) {
  Close();
  path_ = file;
  firstFrame_ = true;
  errno = 0;
  if (auto ec = out_.Open(file)) {
    errno = ec.value();
    Fail(ec == engine::NotARegularFileError() ? "not a regular file, refused:" : "cannot create");
  }
  file_ = out_.stream();
  buffer_.resize(kFileBuffer);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  int err = 0;
  gif_ = EGifOpen(file_, WriteToFile, &err);
  if (!gif_) Fail("cannot start the GIF");
  EGifSetGifVersion(gif_, true);  // GIF89a: extensions follow
}

void GifEncoder::Quantise(const GifFrame& frame) {
  const int w = frame.width, h = frame.height;
  NeuQuant nq(frame.pixels, quality_);
  palette_.assign(nq.ColorMap().begin(), nq.ColorMap().end());
  indices_.resize(size_t(w) * h);
  cacheKeys_.assign(kCacheSlots, 0);
  cacheValues_.resize(kCacheSlots);
  size_t filled = 0;
  uint32_t lastKey = 0;
  uint8_t lastIndex = 0;
  uint8_t* out = indices_.data();
  for (int row = h - 1; row >= 0; --row) {
    const Color32* p = frame.pixels.data() + size_t(row) * w;
    for (int x = 0; x < w; ++x) {
      const Color32 c = p[x];
      // Keys are the colour plus one bit, so that 0 marks an empty slot.
      const uint32_t key = (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b) | 0x1000000u;
      if (key == lastKey) {
        *out++ = lastIndex;
        continue;
      }
      uint8_t index;
      size_t slot = (key * 2654435761u) >> 16 & (kCacheSlots - 1);
      for (;;) {
        uint32_t k = cacheKeys_[slot];
        if (k == key) {
          index = cacheValues_[slot];
          break;
        }
        if (k == 0) {
          index = uint8_t(nq.Map(c.r, c.g, c.b));
          if (filled < kCacheMaxFill) {
            cacheKeys_[slot] = key;
            cacheValues_[slot] = index;
            ++filled;
          }
          break;
        }
        slot = (slot + 1) & (kCacheSlots - 1);
      }
      lastKey = key;
      lastIndex = index;
      *out++ = index;
    }
  }
}

void GifEncoder::AddFrame(const GifFrame* frame) {
  if (!gif_) throw std::logic_error("GifEncoder::AddFrame before Start");
  if (!frame) throw std::invalid_argument("GifEncoder::AddFrame: no frame");
  if (frame->width <= 0 || frame->height <= 0 || frame->width > 65535 || frame->height > 65535 ||
      frame->pixels.size() != size_t(frame->width) * frame->height)
    throw std::invalid_argument("GifEncoder::AddFrame: the frame's size and pixels disagree");
  if (!firstFrame_ && (frame->width != width_ || frame->height != height_))
    throw std::invalid_argument("GifEncoder::AddFrame: every frame must have the first's size");
  Quantise(*frame);

  GifColorType colors[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i)
    colors[i] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, colors);
  if (!map) throw std::bad_alloc();
  errno = 0;
  bool ok = true;
  if (firstFrame_) {
    width_ = frame->width;
    height_ = frame->height;
    ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
    if (ok && repeat_ >= 0) {
      const GifByteType loop[3] = {1, GifByteType(repeat_ & 0xff), GifByteType(repeat_ >> 8)};
      ok = EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif_) == GIF_OK;
    }
  }
  if (ok) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  if (ok)
    ok =
        EGifPutImageDesc(gif_, 0, 0, width_, height_, false, firstFrame_ ? nullptr : map) == GIF_OK;
  GifFreeMapObject(map);
  if (ok) ok = EGifPutLine(gif_, indices_.data(), int(indices_.size())) == GIF_OK;
  if (!ok || std::ferror(file_)) Fail("cannot write");
  firstFrame_ = false;
}

void GifEncoder::Finish() {
  if (!gif_) throw std::logic_error("GifEncoder::Finish before Start");
  errno = 0;
  bool ok = true;
  if (firstFrame_) {
    // No frame: a valid, empty picture of no size.
    ok = EGifPutScreenDesc(gif_, 0, 0, 8, 0, nullptr) == GIF_OK;
  }
  int err = 0;
  // Writes the trailer and frees giflib's state (the FILE stays ours).
  ok = EGifCloseFile(gif_, &err) == GIF_OK && ok;
  gif_ = nullptr;
  int e = errno ? errno : EIO;
  if (ok) {
    // Flushed to the device and put in place whole, over the earlier file.
    if (auto ec = out_.Commit()) ok = false, e = ec.value();
  }
  file_ = nullptr;
  if (!ok) {
    out_.Abandon();
    throw std::system_error(e, std::generic_category(), "cannot finish '" + path_ + "'");
  }
}

}  // namespace gif
