// Thumbnail scaling and PNG coding with libspng; see thumbnail.h. Reentrant, any thread.
#include "projects/format/thumbnail.h"

#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pomelu {
namespace {

// Pictures are held here as Color32 rows with the bottom row first, while PNG data runs top row
// first, so EncodePng and DecodePng both reverse the row order and a round trip restores the
// picture. ScaleTexture works directly on the bottom-first form. Failure is reported by value: an
// empty vector from scaling and encoding, nullopt from decoding. Each coding call owns its libspng
// context through Ctx, so every early return releases it.
struct CtxDeleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// The sign checks come first because a negative int cast to uint64_t would become huge. The
// product of two positive ints fits in 64 bits. A span longer than needed is accepted.
bool SizesFit(size_t have, int w, int h) {
  return w > 0 && h > 0 && have >= static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

}  // namespace

// Bilinear: each target pixel blends the four source pixels around its mapped position. Going from
// width 4 to 8, x = 3 maps to 1.5 and blends columns 1 and 2 equally; x = 7 maps to 3.5, where the
// right neighbour is clamped to column 3.
std::vector<engine::Color32> ScaleTexture(std::span<const engine::Color32> source, int srcW,
                                          int srcH, int targetW, int targetH) {
  if (!SizesFit(source.size(), srcW, srcH) || targetW <= 0 || targetH <= 0) return {};
  std::vector<engine::Color32> out(static_cast<size_t>(targetW) * targetH);
  for (int y = 0; y < targetH; ++y) {
    const double sy = static_cast<double>(y) * srcH / targetH;
    const int y0 = static_cast<int>(sy);
    const int y1 = y0 + 1 < srcH ? y0 + 1 : srcH - 1;
    const double fy = sy - y0;
    for (int x = 0; x < targetW; ++x) {
      const double sx = static_cast<double>(x) * srcW / targetW;
      const int x0 = static_cast<int>(sx);
      const int x1 = x0 + 1 < srcW ? x0 + 1 : srcW - 1;
      const double fx = sx - x0;
      const auto& p00 = source[static_cast<size_t>(y0) * srcW + x0];
      const auto& p10 = source[static_cast<size_t>(y0) * srcW + x1];
      const auto& p01 = source[static_cast<size_t>(y1) * srcW + x0];
      const auto& p11 = source[static_cast<size_t>(y1) * srcW + x1];
      auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const double bottom = a + (b - a) * fx;
        const double top = c + (d - c) * fx;
        // Adding 0.5 before the floor rounds to nearest: rows blending to 10 and 11 with fy = 0.5
        // give 11, not 10.
        return static_cast<uint8_t>(std::floor(bottom + (top - bottom) * fy + 0.5));
      };
      out[static_cast<size_t>(y) * targetW + x] = {
          mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
          mix(p00.b, p10.b, p01.b, p11.b), mix(p00.a, p10.a, p01.a, p11.a)};
    }
  }
  return out;
}

std::vector<uint8_t> EncodePng(std::span<const engine::Color32> pixels, int width, int height) {
  if (!SizesFit(pixels.size(), width, height)) return {};
  // PNG stores the top row first.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped(row * height);
  for (int y = 0; y < height; ++y) {
    // The raw copy relies on Color32 being four bytes in r, g, b, a order.
    std::memcpy(flipped.data() + row * (height - 1 - y), pixels.data() + size_t{1} * y * width,
                row);
  }
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return {};
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
  // SPNG_FMT_PNG declares the input to be already in the header's format, so the buffer must match
  // the ihdr set above. Finalizing writes the end chunk that completes the file.
  if (spng_encode_image(ctx.get(), flipped.data(), flipped.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  size_t size = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!buf || err != 0) return {};
  std::vector<uint8_t> png(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + size);
  // libspng hands over ownership of the malloc'd buffer, so it is freed here after the copy.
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
  // Checked from the header alone, before any pixel buffer is allocated. The product is 64-bit
  // because 100000 x 100000 would wrap in 32.
  if (ihdr.width == 0 || ihdr.height == 0 ||
      static_cast<uint64_t>(ihdr.width) * ihdr.height > maxPixels) {
    return std::nullopt;
  }
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  std::vector<uint8_t> top_first(size);
  // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it such pictures would decode opaque.
  if (spng_decode_image(ctx.get(), top_first.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  DecodedPicture out;
  out.width = static_cast<int>(ihdr.width);
  out.height = static_cast<int>(ihdr.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  const size_t row = static_cast<size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width,
                top_first.data() + row * (out.height - 1 - y), row);
  }
  return out;
}

}  // namespace pomelu
