// The straight bottom-first ↔ premultiplied top-first conversions, exact to the pixel.
#include "engine/render/pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(Pixels, PremultiplyRoundsExactly) {
  struct Case {
    Color32 in;
    uint32_t argb;
  } cases[] = {
      {{255, 0, 0, 255}, 0xffff0000},  // opaque colours pass unchanged
      {{10, 20, 30, 255}, 0xff0a141e},   {{255, 255, 255, 128}, 0x80808080},  // 255*128/255 = 128
      {{100, 200, 50, 128}, 0x80326419},  // 50.2→50, 100.4→100, 25.1→25
      {{1, 2, 3, 0}, 0x00000000},         // fully transparent has no colour
      {{255, 127, 1, 1}, 0x01010000},     // 1, 0.498→0, 0.004→0
  };
  for (auto& c : cases) EXPECT_EQ(PremultiplyToArgb(c.in), c.argb) << int(c.in.r);
}

TEST(Pixels, UnpremultiplyRoundsToNearest) {
  struct Case {
    uint32_t argb;
    Color32 out;
  } cases[] = {
      {0xff0a141e, {10, 20, 30, 255}},   {0x80808080, {255, 255, 255, 128}},
      {0x80326419, {100, 199, 50, 128}},  // 100*255/128 = 199.2
      {0x00000000, {0, 0, 0, 0}},        {0x01010000, {255, 0, 0, 1}},
  };
  for (auto& c : cases) EXPECT_EQ(UnpremultiplyArgb(c.argb), c.out) << std::hex << c.argb;
}

TEST(Pixels, WholePicturesFlipRowsBothWays) {
  // 2 x 3 picture, bottom row first: rows are told apart by red.
  std::vector<Color32> src = {{0, 1, 0, 255},  {0, 2, 0, 255},   {50, 3, 0, 255},
                              {50, 4, 0, 255}, {100, 5, 0, 128}, {100, 6, 0, 255}};
  int w = 2, h = 3, stride = w * 4;
  std::vector<uint8_t> argb(size_t(stride) * h);
  StraightBottomUpToArgb(src.data(), w, h, argb.data(), stride);
  auto word = [&](int row, int x) {
    return reinterpret_cast<uint32_t*>(argb.data() + row * stride)[x];
  };
  EXPECT_EQ(word(0, 0), PremultiplyToArgb(src[4]));  // top row of the surface = last stored row
  EXPECT_EQ(word(2, 1), 0xff000200u);                // bottom row of the surface = first stored

  std::vector<Color32> back(src.size());
  ArgbToStraightBottomUp(argb.data(), stride, w, h, back.data());
  for (size_t i = 0; i < src.size(); ++i) {
    if (src[i].a == 255) {
      EXPECT_EQ(back[i], src[i]) << i;  // opaque pixels survive exactly
    }
  }
  EXPECT_EQ(back[4], (Color32{100, 6, 0, 128}));  // 5*128/255 → 3 → 5.98 → 6

  // A sub-rectangle in bottom-left coordinates: column 1 of rows 1..2.
  std::vector<Color32> part(2);
  ArgbRectToStraightBottomUp(argb.data(), stride, h, 1, 1, 1, 2, part.data());
  EXPECT_EQ(part[0], src[3]);
  EXPECT_EQ(part[1], src[5]);
}

TEST(Pixels, ScreenSizedPicturesConvertInBandsExactlyAsPixelByPixel) {
  // Large enough to be split across threads; every row differs so a misplaced band shows.
  const int w = 1100, h = 1001, stride = w * 4;
  std::vector<Color32> src(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      src[size_t(y) * w + x] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t((x * 7 + y) % 256)};
  std::vector<uint8_t> argb(size_t(stride) * h);
  StraightBottomUpToArgb(src.data(), w, h, argb.data(), stride);
  std::vector<Color32> back(src.size());
  ArgbToStraightBottomUp(argb.data(), stride, w, h, back.data());
  for (int y = 0; y < h; y += 97)
    for (int x = 0; x < w; x += 89) {
      uint32_t word = reinterpret_cast<uint32_t*>(argb.data() + size_t(h - 1 - y) * stride)[x];
      ASSERT_EQ(word, PremultiplyToArgb(src[size_t(y) * w + x])) << x << "," << y;
      ASSERT_EQ(back[size_t(y) * w + x], UnpremultiplyArgb(word)) << x << "," << y;
    }
}

TEST(Pixels, InPlaceConversionEqualsTheCopyingOne) {
  // Odd and even heights (the middle row of an odd one converts onto itself), large and small.
  for (auto [w, h] : {std::pair{1100, 1001}, std::pair{1100, 1000}, std::pair{3, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const int stride = w * 4;
    std::vector<Color32> src(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        src[size_t(y) * w + x] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y),
                                  uint8_t((x * 7 + y) % 256)};
    std::vector<uint8_t> copied(size_t(stride) * h), inPlace(size_t(stride) * h);
    StraightBottomUpToArgb(src.data(), w, h, copied.data(), stride);
    std::memcpy(inPlace.data(), src.data(), inPlace.size());
    StraightBottomUpToArgbInPlace(inPlace.data(), w, h, stride);
    EXPECT_TRUE(inPlace == copied);
  }
}

}  // namespace
}  // namespace engine
