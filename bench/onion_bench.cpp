// The onion skin's worker at the reference screen of 1080x2160, with five stored pages of long
// wavy strokes of varied width (as bench/user_session.py draws them) kept small:
//
//   BM_OnionCompose        laying the five small pictures into the small onion picture, in its
//                          drawing form (what every turn redoes, each page at its new distance)
//   BM_OnionBuild          a whole build from the kept pictures: the small picture and the
//                          screen-sized picture of the paper with it drawn over, as a turn's
//                          build makes them (a page read from its files adds its read); /1
//                          with the page behind the current one tinted into the screen-sized
//                          picture as its layer view paints it (one layer of wavy strokes)
//
// Both run on the worker, beside the frames; a turn shows its picture once the build is done.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "model/onion_skin.h"
#include "view/onion_picture.h"

namespace {

using namespace pomelu;
using namespace pomelu::view;

constexpr int kWidth = 1080, kHeight = 2160, kPages = 5, kStrokes = 60;

// A page's small coverage: kStrokes wavy strokes of about 800 pixels, 4 to 30 pixels wide.
std::shared_ptr<const OnionPicture> WavyPage(std::mt19937& rng) {
  const int w = kWidth / 2, h = kHeight / 2;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < kStrokes; ++k) {
    double x = 50 + u(rng) * (w - 100), y = 50 + u(rng) * (h - 100), heading = u(rng) * 6.28;
    cairo_move_to(cr, x, y);
    for (int i = 0; i < 40; ++i) {
      heading += (u(rng) - 0.5) * 0.3;
      x = std::clamp(x + 10 * std::cos(heading + 0.6 * std::sin(i * 0.5)), 0.0, double(w));
      y = std::clamp(y + 10 * std::sin(heading + 0.6 * std::sin(i * 0.5)), 0.0, double(h));
      cairo_line_to(cr, x, y);
    }
    cairo_set_line_width(cr, 2 + u(rng) * 13);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  auto pic = std::make_shared<OnionPicture>();
  pic->width = w;
  pic->height = h;
  pic->coverage.resize(size_t(w) * h);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pic->coverage[size_t(y) * w + size_t(x)] = data[size_t(h - 1 - y) * stride + size_t(x)];
  cairo_surface_destroy(s);
  return pic;
}

// A layer of the page behind at full size: kStrokes wavy strokes, premultiplied ARGB32.
cairo_surface_t* WavyLayer(std::mt19937& rng) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < kStrokes; ++k) {
    double x = 100 + u(rng) * (kWidth - 200), y = 100 + u(rng) * (kHeight - 200);
    double heading = u(rng) * 6.28;
    cairo_move_to(cr, x, y);
    for (int i = 0; i < 40; ++i) {
      heading += (u(rng) - 0.5) * 0.3;
      x = std::clamp(x + 20 * std::cos(heading + 0.6 * std::sin(i * 0.5)), 0.0, double(kWidth));
      y = std::clamp(y + 20 * std::sin(heading + 0.6 * std::sin(i * 0.5)), 0.0, double(kHeight));
      cairo_line_to(cr, x, y);
    }
    cairo_set_source_rgba(cr, u(rng), u(rng), u(rng), 1);
    cairo_set_line_width(cr, 4 + u(rng) * 26);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

std::vector<std::shared_ptr<const OnionPicture>> Pages() {
  std::mt19937 rng(23);
  std::vector<std::shared_ptr<const OnionPicture>> pages;
  for (int i = 0; i < kPages; ++i) pages.push_back(WavyPage(rng));
  return pages;
}

// The pages as a 3 + 3 onion skin lays them: two before, three after, furthest first.
const int kDistances[kPages] = {3, -2, 2, 1, -3};

void BM_OnionCompose(benchmark::State& state) {
  const auto pages = Pages();
  OnionSkin s{true, 3, 3};
  std::vector<OnionLayer> layers;
  for (int i = 0; i < kPages; ++i)
    layers.push_back({pages[size_t(i)].get(), s.ColorOf(kDistances[i])});
  const int w = kWidth / 2, h = kHeight / 2;
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (auto _ : state) {
    ComposeOnionArgb(layers, w, h, argb.data(), w * 4);
    benchmark::DoNotOptimize(argb.data());
  }
}
BENCHMARK(BM_OnionCompose)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnionBuild(benchmark::State& state) {
  const auto pages = Pages();
  OnionSkin s{true, 3, 3};
  cairo_surface_t* spareSmall = nullptr;
  cairo_surface_t* spareScreen = nullptr;
  std::mt19937 rng(7);
  cairo_surface_t* behind = state.range(0) ? WavyLayer(rng) : nullptr;
  for (auto _ : state) {
    OnionBuild b;
    b.width = kWidth;
    b.height = kHeight;
    for (int i = 0; i < kPages; ++i)
      b.pages.push_back({pages[size_t(i)], {}, {}, s.ColorOf(kDistances[i])});
    b.makeScreenPicture = true;
    b.paper = {1, 1, 1, 1};
    // The placement at the start-up view: local rectangle about the centre, y up, to device
    // pixels, y down.
    b.rect = {-kWidth / 2.0, -kHeight / 2.0, kWidth / 2.0, kHeight / 2.0};
    b.toDevice = engine::Affine2{1, 0, 0, -1, kWidth / 2.0, kHeight / 2.0};
    b.screenWidth = kWidth;
    b.screenHeight = kHeight;
    // As the view hands it the pictures of two builds ago.
    b.spareSmall = std::exchange(spareSmall, nullptr);
    b.spareScreen = std::exchange(spareScreen, nullptr);
    if (behind) {
      // The layer view of the page behind: the whole screen, pixel for pixel.
      b.behind.push_back({cairo_surface_reference(behind), kWidth, kHeight,
                          engine::Affine2{1, 0, 0, -1, kWidth / 2.0, kHeight / 2.0}, b.rect,
                          engine::FilterMode::Point, s.ColorOf(-1), s.ColorOf(-1).a});
    }
    b.Run();
    spareSmall = std::exchange(b.small, nullptr);
    spareScreen = std::exchange(b.screen, nullptr);
  }
  if (spareSmall) cairo_surface_destroy(spareSmall);
  if (spareScreen) cairo_surface_destroy(spareScreen);
  if (behind) cairo_surface_destroy(behind);
}
BENCHMARK(BM_OnionBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
