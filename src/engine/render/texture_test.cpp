// A texture holds its picture once, in the form last used, and turns between the two forms
// without changing a pixel that cairo could have drawn.
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/pixels.h"

namespace engine {
namespace {

// Straight pixels as a save reads them back from a cairo picture: un-premultiplied, so that
// premultiplying them again gives that picture.
std::vector<Color32> DrawnPixels(int w, int h) {
  std::vector<Color32> px(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) {
    const uint8_t a = uint8_t((i * 37) % 256);
    const uint32_t word = (uint32_t(a) << 24) | (uint32_t(i % (a + 1)) << 16) |
                          (uint32_t((i / 3) % (a + 1)) << 8) | uint32_t((i * 5) % (a + 1));
    px[i] = UnpremultiplyArgb(word);
  }
  return px;
}

TEST(Texture, DrawingAndReadingTurnTheOneFormIntoTheOther) {
  const int w = 640, h = 480;  // big enough to take its own memory mapping
  const auto px = DrawnPixels(w, h);
  Texture tex(w, h);
  EXPECT_FALSE(tex.hasPixels());
  EXPECT_EQ(tex.CairoSurface(), nullptr);
  tex.SetPixels(px);
  tex.Apply();
  cairo_surface_t* s = tex.CairoSurface();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(tex.CairoSurface(), s);  // the same form until the pixels are touched
  EXPECT_TRUE(tex.hasPixels());
  // Row 0 of the surface is the top row; it holds the premultiplied pixel.
  auto* top = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  EXPECT_EQ(top[5], PremultiplyToArgb(px[size_t(h - 1) * w + 5]));
  // Read back: every pixel as it was.
  EXPECT_TRUE(tex.pixels() == px);

  // Written again: the drawing form follows the new pixels.
  tex.Fill({1, 2, 3, 255});
  tex.Apply();
  top = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(tex.CairoSurface()));
  EXPECT_EQ(top[0], 0xff010203u);

  tex.ReleasePixels();
  EXPECT_FALSE(tex.hasPixels());
  EXPECT_EQ(tex.CairoSurface(), nullptr);
}

TEST(Texture, ARawFillBecomesTheDrawingFormWhereItLies) {
  const int w = 640, h = 481;
  const auto px = DrawnPixels(w, h);
  Texture tex(w, h);
  const uint64_t before = tex.version();
  uint8_t* raw = tex.BeginRawFill();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw[0], 0);  // starts clear: a quarter that cannot be read stays transparent
  std::memcpy(raw, px.data(), px.size() * 4);
  tex.FinishRawFill();
  EXPECT_GT(tex.version(), before);  // published to the renderers
  EXPECT_EQ(cairo_image_surface_get_data(tex.CairoSurface()), raw);
  EXPECT_TRUE(tex.pixels() == px);
}

TEST(RenderTarget, HandsItsOwnPictureAwayAndStartsBlankWithNewMemory) {
  const int w = 640, h = 480;
  RenderTarget rt(w, h);
  cairo_t* cr = cairo_create(rt.surface());
  cairo_set_source_rgba(cr, 1, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  rt.blank = false;
  cairo_surface_t* mine = rt.surface();
  const uint64_t version = rt.version();
  cairo_surface_t* taken = rt.TakeOwnPicture();
  ASSERT_EQ(taken, mine);
  EXPECT_EQ(rt.GetPixel(3, 3).a, 0) << "the target still shows the picture it handed away";
  EXPECT_TRUE(rt.blank);
  EXPECT_GT(rt.version(), version);
  EXPECT_NE(rt.surface(), taken);
  // The picture taken is the caller's: as drawn, and alive after the target has gone.
  auto* top = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(taken));
  EXPECT_EQ(top[0], 0xffff0000u);
  cairo_surface_destroy(taken);

  // A target that shows another picture has none of its own to give.
  cairo_surface_t* other = NewSurface(w, h);
  rt.ShowInstead(other);
  EXPECT_EQ(rt.TakeOwnPicture(), nullptr);
  EXPECT_EQ(rt.surface(), other);
  cairo_surface_destroy(other);
}

}  // namespace
}  // namespace engine
