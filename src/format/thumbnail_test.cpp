// Tests of thumbnail scaling (the bilinear rule and its edge clamping) and PNG coding with the
// bottom-row-first pixel order.
#include "format/thumbnail.h"

#include <gtest/gtest.h>
#include <spng.h>

namespace pomelu {
namespace {

using engine::Color32;

// Red = 10·x + 100·y on a 4 × 2 source, green = x, blue = y: each channel shows one thing.
std::vector<Color32> Ramp() {
  std::vector<Color32> px;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      px.push_back({static_cast<uint8_t>(10 * x + 100 * y), static_cast<uint8_t>(x),
                    static_cast<uint8_t>(y), 255});
    }
  }
  return px;
}

TEST(ThumbnailTest, BilinearSamplesFromLowerLeftWithoutHalfPixel) {
  const auto t = ScaleTexture(Ramp(), 4, 2, kThumbnailWidth, kThumbnailHeight);
  ASSERT_EQ(t.size(), 150u * 75u);
  auto at = [&](int x, int y) { return t[static_cast<size_t>(y) * 150 + x]; };
  // (0, 0) is exactly the lower-left source pixel.
  EXPECT_EQ(at(0, 0), (Color32{0, 0, 0, 255}));
  // (50, 30): source (1.333…, 0.8): 10 + 3.33 + 80 = 93.33 → 93.
  EXPECT_EQ(at(50, 30).r, 93);
  // (75, 0): source x = 2 exactly.
  EXPECT_EQ(at(75, 0), (Color32{20, 2, 0, 255}));
  // (149, 74): source (3.97, 1.97): both neighbours beyond the edge clamp to the corner pixel.
  EXPECT_EQ(at(149, 74), (Color32{130, 3, 1, 255}));
  // (149, 0): x clamps, y is exact.
  EXPECT_EQ(at(149, 0), (Color32{30, 3, 0, 255}));
}

TEST(ThumbnailTest, AlwaysTheRequestedSize) {
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1080, 2160}, Case{300, 150}, Case{1, 1}, Case{2000, 20}}) {
    std::vector<Color32> px(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = {static_cast<uint8_t>(i % 251), 0, 0, 255};
    const auto t = ScaleTexture(px, c.w, c.h, kThumbnailWidth, kThumbnailHeight);
    ASSERT_EQ(t.size(), 150u * 75u) << c.w << "x" << c.h;
    if (c.w == 300) {
      // Exactly twice the size: thumbnail (x, y) is source (2x, 2y), unblended.
      EXPECT_EQ(t[5 * 150 + 10], px[10 * 300 + 20]);
    }
  }
  EXPECT_TRUE(ScaleTexture(Ramp(), 4, 3, 150, 75).empty());  // fewer pixels than 4 × 3
  EXPECT_TRUE(ScaleTexture(Ramp(), 4, 2, 0, 75).empty());
}

TEST(ThumbnailTest, PngRoundTripPutsTheBottomRowLast) {
  const auto px = Ramp();  // row 0 (bottom) red 0..30, row 1 (top) red 100..130
  const auto png = EncodePng(px, 4, 2);
  ASSERT_FALSE(png.empty());

  // Decode independently: the PNG's first row must be our top row.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::vector<uint8_t> topFirst(4 * 2 * 4);
  ASSERT_EQ(spng_decode_image(ctx, topFirst.data(), topFirst.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ihdr ihdr{};
  spng_get_ihdr(ctx, &ihdr);
  spng_ctx_free(ctx);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(ihdr.bit_depth, 8);
  EXPECT_EQ(topFirst[0], 100);
  EXPECT_EQ(topFirst[16], 0);

  const auto back = DecodePng(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 4);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, px);
}

TEST(ThumbnailTest, DecodeRefusesJunkAndOversizedPictures) {
  EXPECT_FALSE(DecodePng(std::vector<uint8_t>{}));
  EXPECT_FALSE(DecodePng(std::vector<uint8_t>(100, 0x42)));
  auto png = EncodePng(Ramp(), 4, 2);
  EXPECT_FALSE(DecodePng(png, /*maxPixels=*/7));
  png.resize(png.size() / 2);
  EXPECT_FALSE(DecodePng(png));
}

}  // namespace
}  // namespace pomelu
