// The onion skin's pictures as plain code; see onion_picture.h. Any thread.
#include "view/onion_picture.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/threads.h"
#include "engine/render/pixels.h"
#include "engine/render/texture.h"
#include "engine/ui/widgets.h"
#include "format/picture_bytes.h"

namespace pomelu::view {

OnionPicture ShrinkCoverage(const std::vector<engine::Color32>& pixels, int width, int height,
                            int factor) {
  OnionPicture out;
  factor = std::max(factor, 1);
  out.width = std::max(width / factor, 0);
  out.height = std::max(height / factor, 0);
  out.coverage.assign(size_t(out.width) * out.height, 0);
  if (pixels.size() < size_t(width) * height) return out;
  const unsigned block = unsigned(factor * factor);
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = &out.coverage[size_t(y) * out.width];
    for (int x = 0; x < out.width; ++x) {
      unsigned sum = 0;
      for (int dy = 0; dy < factor; ++dy) {
        const engine::Color32* src = &pixels[size_t(y * factor + dy) * width + size_t(x) * factor];
        for (int dx = 0; dx < factor; ++dx) sum += src[dx].a;
      }
      row[x] = uint8_t((sum + block / 2) / block);
    }
  }
  return out;
}

namespace {

// Lays every pixel of rows [0, height) through all the pages at once and hands each laid pixel
// (row 0 at the bottom) to `put(row, x, colour)`: one pass over the pictures instead of one over
// four float planes per page, in bands of rows on a few threads. A pixel a page does not cover
// keeps its value exactly (times 1, plus 0), so the sums are those of laying page by page.
template <class Put>
void LayOnion(const std::vector<OnionLayer>& layers, int width, int height, Put&& put) {
  const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  struct Laid {
    const uint8_t* cov;
    float r, g, b, a;
  };
  std::vector<Laid> laid;
  for (const OnionLayer& l : layers)
    if (l.picture && l.picture->coverage.size() == n)
      laid.push_back(
          {l.picture->coverage.data(), l.color.r, l.color.g, l.color.b, l.color.a / 255.0f});
  if (n == 0) return;
  auto rows = [&](int from, int to) {
    for (int y = from; y < to; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = size_t(y) * width + size_t(x);
        float r = 0, g = 0, b = 0, a = 0;
        for (const Laid& l : laid) {
          const uint8_t c = l.cov[i];
          if (!c) continue;
          const float s = c * l.a, keep = 1 - s;
          r = l.r * s + r * keep;
          g = l.g * s + g * keep;
          b = l.b * s + b * keep;
          a = s + a * keep;
        }
        put(y, x, a > 0 ? engine::Color{r / a, g / a, b / a, a}.ToColor32() : engine::Color32{});
      }
  };
  // Bands on a few threads, joined before the picture is used.
  constexpr int kBands = 4;
  engine::RunThreads(kBands, [&](int k) {
    rows(int(int64_t(height) * k / kBands), int(int64_t(height) * (k + 1) / kBands));
  });
}

}  // namespace

std::vector<engine::Color32> ComposeOnion(const std::vector<OnionLayer>& layers, int width,
                                          int height) {
  std::vector<engine::Color32> out(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
  LayOnion(layers, width, height,
           [&](int y, int x, engine::Color32 c) { out[size_t(y) * width + size_t(x)] = c; });
  return out;
}

void ComposeOnionArgb(const std::vector<OnionLayer>& layers, int width, int height, uint8_t* argb,
                      int stride) {
  // As a drawing surface made from the straight pixels holds them (engine/render/pixels.h).
  LayOnion(layers, width, height, [&](int y, int x, engine::Color32 c) {
    reinterpret_cast<uint32_t*>(argb + size_t(height - 1 - y) * stride)[x] =
        engine::PremultiplyToArgb(c);
  });
}

namespace {

// `spare` when it is a picture of this size and format, else a new one (`spare` let go).
cairo_surface_t* SurfaceFor(cairo_surface_t*& spare, cairo_format_t format, int w, int h) {
  cairo_surface_t* s = std::exchange(spare, nullptr);
  if (s && cairo_image_surface_get_format(s) == format && cairo_image_surface_get_width(s) == w &&
      cairo_image_surface_get_height(s) == h)
    return s;
  if (s) cairo_surface_destroy(s);
  s = cairo_image_surface_create(format, w, h);
  // Known not clear, so that cairo draws into it as into any used picture (engine::NewSurface).
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

namespace {

// Both ways, every coefficient a whole number of 1/65536ths (16.16 fixed point) and no turn.
bool ExactInFixedPoint(const engine::Affine2& m) {
  if (m.xy != 0 || m.yx != 0 || !m.Invertible()) return false;
  const engine::Affine2 i = m.Inverse();
  for (double v : {m.xx, m.yy, m.x0, m.y0, i.xx, i.yy, i.x0, i.y0}) {
    const double f = v * 65536;
    if (!std::isfinite(f) || f != std::floor(f)) return false;
  }
  return true;
}

}  // namespace

OnionBuild::~OnionBuild() {
  for (cairo_surface_t* s : {spareSmall, spareScreen, small, screen})
    if (s) cairo_surface_destroy(s);
  for (Behind& b : behind)
    if (b.picture) cairo_surface_destroy(b.picture);
}

void OnionBuild::Run() {
  const int w = std::max(width / std::max(shrink, 1), 1);
  const int h = std::max(height / std::max(shrink, 1), 1);
  read.assign(pages.size(), nullptr);
  std::vector<OnionLayer> layers;
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    if (!p.picture) {
      // A page never written, or damaged, shows what could be read (missing parts are empty).
      const auto pixels = ReadPicture(p.folder, p.picName, size_t(width) * height).pixels;
      read[i] = std::make_shared<const OnionPicture>(ShrinkCoverage(pixels, width, height, shrink));
    }
    layers.push_back({p.picture ? p.picture.get() : read[i].get(), p.color});
  }

  small = SurfaceFor(spareSmall, CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(small);
  ComposeOnionArgb(layers, w, h, cairo_image_surface_get_data(small),
                   cairo_image_surface_get_stride(small));
  cairo_surface_mark_dirty(small);

  if (makeScreenPicture && screenWidth > 0 && screenHeight > 0) {
    screen = SurfaceFor(spareScreen, CAIRO_FORMAT_RGB24, screenWidth, screenHeight);
    cairo_surface_flush(screen);
    uint8_t* data = cairo_image_surface_get_data(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    uint8_t* smallData = cairo_image_surface_get_data(small);
    const int smallStride = cairo_image_surface_get_stride(small);
    for (Behind& b : behind) cairo_surface_flush(b.picture);
    // In bands of rows on a few threads, each through surfaces of its own over the same memory
    // (a cairo surface is no object to share between threads), each band's device moved by whole
    // rows. A scaled picture is sampled from where its drawing starts, row by row: moved bands
    // give the screen's pixels only where the scale and the offset are exact in the drawing
    // library's fixed point (twice the small picture over the whole screen, the start-up view);
    // at any other view the picture is drawn whole on one thread, as the screen draws it.
    const int kBands = ExactInFixedPoint(engine::PictureToDevice(toDevice, rect, w, h)) ? 4 : 1;
    engine::RunThreads(kBands, [&](int k) {
      const int y0 = int(int64_t(screenHeight) * k / kBands);
      const int y1 = int(int64_t(screenHeight) * (k + 1) / kBands);
      if (y1 <= y0) return;
      cairo_surface_t* band = cairo_image_surface_create_for_data(
          data + size_t(y0) * stride, CAIRO_FORMAT_RGB24, screenWidth, y1 - y0, stride);
      cairo_surface_t* source =
          cairo_image_surface_create_for_data(smallData, CAIRO_FORMAT_ARGB32, w, h, smallStride);
      cairo_t* cr = cairo_create(band);
      const engine::Affine2 down = engine::Affine2::Translate(0, -y0);
      // The paper as it fills the screen, then the small picture as the screen shows it over it.
      cairo_set_source_rgba(cr, paper.r, paper.g, paper.b, 1);
      cairo_paint(cr);
      engine::PaintRawPicture(cr, down * toDevice, rect, source, w, h, engine::FilterMode::Bilinear,
                              1);
      // The page behind, tinted over it as its views paint it (pixel for pixel: exact anywhere).
      for (const Behind& b : behind) {
        cairo_surface_t* picture = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(b.picture), CAIRO_FORMAT_ARGB32, b.width, b.height,
            cairo_image_surface_get_stride(b.picture));
        engine::PaintTintThroughCoverage(cr, down * b.toDevice, b.rect, picture, b.width, b.height,
                                         b.filter, b.color, b.alpha);
        cairo_surface_destroy(picture);
      }
      cairo_destroy(cr);
      cairo_surface_flush(band);
      cairo_surface_destroy(source);
      cairo_surface_destroy(band);
    });
    cairo_surface_mark_dirty(screen);
  }
  if (spareScreen) cairo_surface_destroy(std::exchange(spareScreen, nullptr));
  if (spareSmall) cairo_surface_destroy(std::exchange(spareSmall, nullptr));
}

}  // namespace pomelu::view
