// PNG coding with libspng. Reentrant, any thread.
#include "engine/platform/png.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine {

namespace {
struct CtxDeleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// Widening to size_t before multiplying avoids int overflow for large pictures. A span longer than
// needed passes, and its surplus pixels are ignored.
bool SizesFit(size_t count, int width, int height) {
  return width > 0 && height > 0 && count >= size_t(width) * size_t(height);
}
}  // namespace

// Returns an empty vector on any failure, including sizes that don't fit the span.
std::vector<uint8_t> EncodePng(std::span<const Color32> pixels, int width, int height) {
  if (!SizesFit(pixels.size(), width, height)) return {};
  // PNG stores the top row first.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped(row * height);
  for (int y = 0; y < height; ++y) {
    // Rows are mirrored: with height 3, input row 0 lands in row 2 and row 1 stays. Each pixel
    // must occupy four bytes in R, G, B, A order, since SPNG_FMT_PNG below takes them as the
    // header describes.
    std::memcpy(flipped.data() + row * (height - 1 - y), pixels.data() + size_t{1} * y * width,
                row);
  }
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return {};
  // Has to be set before encoding, so that libspng collects the output in a buffer of its own
  // instead of needing a stream.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
  if (spng_encode_image(ctx.get(), flipped.data(), flipped.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  size_t size = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!buf || err != 0) return {};
  // Ownership of the malloc'ed buffer passes to the caller, so it is copied and then released with
  // free.
  std::vector<uint8_t> png(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + size);
  std::free(buf);
  return png;
}

std::optional<DecodedPicture> DecodePng(std::span<const uint8_t> png, uint64_t maxPixels) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  // Bound what ancillary chunks may allocate; pixel memory is bounded below.
  spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  // Checked before any pixel memory is allocated. The product is taken in 64 bits, where two
  // 32-bit sizes cannot overflow; with maxPixels 1000000, 1000 by 1000 passes and 1000 by 1001 is
  // refused.
  if (ihdr.width == 0 || ihdr.height == 0 ||
      static_cast<uint64_t>(ihdr.width) * ihdr.height > maxPixels) {
    return std::nullopt;
  }
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  std::vector<uint8_t> top_first(size);
  // RGBA8 output gives four bytes per pixel whatever the stored colour type, and SPNG_DECODE_TRNS
  // turns a tRNS chunk into alpha.
  if (spng_decode_image(ctx.get(), top_first.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  DecodedPicture out;
  out.width = static_cast<int>(ihdr.width);
  out.height = static_cast<int>(ihdr.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  const size_t row = static_cast<size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    // Undoes the top-first order: for width 2 and height 3 a row is 8 bytes, so output row 0 is
    // read from byte 16.
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width,
                top_first.data() + row * (out.height - 1 - y), row);
  }
  return out;
}

}  // namespace engine
