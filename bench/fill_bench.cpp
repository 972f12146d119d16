// The paint bucket at the reference screen of 1080x2160.
//
//   BM_FillKernel/<region>        the fill kernel: four workers, claims and the colour put under
//                                 the antialiased edges, from start to the finished picture
//   BM_OpenCvFloodFill/<region>   OpenCV's floodFill on the same picture, 4-connected, exact
//                                 colour (each pixel's four bytes as one 32-bit value); only
//                                 when OpenCV is installed
//   BM_GapClose/<N>               the fill that closes gaps up to N px (0: the same rule as the
//                                 kernel), on one thread, on a page of long wavy strokes whose
//                                 lines have gaps of 1 to 6 px; BM_FillKernel/2 is the kernel's
//                                 four workers on the same page and tap
//   BM_TapToScreen                a tap with the bucket on a page of 300 fat strokes: the frames
//                                 from the tap to the fill on the screen, and their cost
//
// Regions: 0 the whole screen (a few small rings of ink stand in it), 1 a ring-shaped region
// between two antialiased circles, 2 a cell of a page of long wavy strokes with gaps (the exact
// fill leaks out of it). Both sides fill the same picture from a pixel whose four diagonal
// neighbours lie in the same region, so that both fill the same set of pixels; the counter
// "same_pixels" is 1 when the sets were checked equal.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_editor.h"
#include "fill/flood_fill.h"
#include "fill/gap_close.h"
#include "fill/read_back.h"

#ifdef POMELU_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using engine::Color32;
using pomelu::bench::kScreenHeight;
using pomelu::bench::kScreenWidth;

constexpr int W = kScreenWidth, H = kScreenHeight;
constexpr Color32 kYellow{255, 235, 4, 255};

struct Region {
  std::vector<Color32> pixels;  // as the bucket reads a layer back
  int gx, gy;                   // the tap
};

// The picture of a layer with antialiased ink, read back through both passes.
Region MakeRegion(int which) {
  engine::RenderTarget rt(W, H);
  cairo_t* cr = cairo_create(rt.surface());
  cairo_set_source_rgba(cr, 26 / 255.0, 26 / 255.0, 31 / 255.0, 1);
  cairo_set_line_width(cr, 27);  // the start-up pen at this screen
  Region r;
  if (which == 0) {
    for (int i = 0; i < 12; ++i) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, 150 + (i % 4) * 260, 300 + (i / 4) * 700, 60, 0, 6.2831853);
    }
    cairo_stroke(cr);
    r.gx = W / 2, r.gy = H / 2;
  } else if (which == 2) {
    // Wavy strokes across and down the page, drawn as a hand draws them: long, and not quite
    // meeting, so that the lines cross with gaps here and there.
    for (int i = 0; i < 9; ++i) {
      const double y0 = 120 + i * 240.0;
      cairo_move_to(cr, -20, y0);
      for (int x = -20; x <= W + 20; x += 8)
        cairo_line_to(cr, x, y0 + 30 * std::sin(x / 90.0 + i) + 12 * std::sin(x / 23.0));
      cairo_stroke(cr);
    }
    for (int i = 0; i < 5; ++i) {
      const double x0 = 110 + i * 215.0;
      cairo_move_to(cr, x0, -20);
      for (int y = -20; y <= H + 20; y += 8)
        cairo_line_to(cr, x0 + 28 * std::sin(y / 110.0 + i) + 10 * std::sin(y / 31.0), y);
      cairo_stroke(cr);
    }
    // Gaps of 1 to 6 px cut across the lines.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 6; ++j) {
        const double gap = 1 + (i + j) % 6;
        cairo_rectangle(cr, 220 + j * 215.0 - gap / 2, 60 + i * 240.0, gap, 120);
      }
    cairo_fill(cr);
    r.gx = 110 + 2 * 215 + 107, r.gy = 120 + 4 * 240 + 120;
  } else {
    cairo_arc(cr, W / 2.0, H / 2.0, 500, 0, 6.2831853);
    cairo_stroke(cr);
    cairo_arc(cr, W / 2.0, H / 2.0, 250, 0, 6.2831853);
    cairo_stroke(cr);
    r.gx = W / 2 + 375, r.gy = H / 2;
  }
  cairo_destroy(cr);
  r.pixels = pomelu::fill::ReadPixelsWithShader(rt, 0, 0, W, H);
  return r;
}

const Region& RegionOf(int which) {
  static const Region regions[] = {MakeRegion(0), MakeRegion(1), MakeRegion(2)};
  return regions[which];
}

void BM_FillKernel(benchmark::State& state) {
  const Region& r = RegionOf(int(state.range(0)));
  std::vector<Color32> px;
  long long filled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    px = r.pixels;
    state.ResumeTiming();
    pomelu::fill::FloodFill::Run(px, W, H, r.gx, r.gy, kYellow);
    benchmark::DoNotOptimize(px.data());
  }
  for (const Color32& c : px) filled += c == kYellow;
  state.counters["filled_pixels"] = double(filled);
}
BENCHMARK(BM_FillKernel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GapClose(benchmark::State& state) {
  const Region& r = RegionOf(2);
  std::vector<Color32> px;
  for (auto _ : state) {
    state.PauseTiming();
    px = r.pixels;
    state.ResumeTiming();
    pomelu::fill::FillClosingGaps(px, W, H, r.gx, r.gy, kYellow, int(state.range(0)));
    benchmark::DoNotOptimize(px.data());
  }
  long long filled = 0;
  for (const Color32& c : px) filled += c == kYellow;
  state.counters["filled_pixels"] = double(filled);
}
BENCHMARK(BM_GapClose)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef POMELU_HAVE_OPENCV
// The kernel's result, to compare the two sets of filled pixels.
std::vector<Color32> OurFill(const Region& r) {
  std::vector<Color32> px = r.pixels;
  pomelu::fill::FloodFill::Run(px, W, H, r.gx, r.gy, kYellow);
  return px;
}

void BM_OpenCvFloodFill(benchmark::State& state) {
  const Region& r = RegionOf(int(state.range(0)));
  auto word = [](Color32 c) {
    int32_t w;
    std::memcpy(&w, &c, 4);
    return w;
  };
  // Rows bottom first as ours; the seed is the same pixel either way.
  cv::Mat src(H, W, CV_32SC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) src.at<int32_t>(y, x) = word(r.pixels[size_t(y) * W + x]);
  const int32_t nv = word(kYellow);
  cv::Mat img;
  for (auto _ : state) {
    state.PauseTiming();
    src.copyTo(img);
    state.ResumeTiming();
    cv::floodFill(img, cv::Point(r.gx, r.gy), cv::Scalar(nv), nullptr, cv::Scalar(0), cv::Scalar(0),
                  4);
    benchmark::DoNotOptimize(img.data);
  }
  // The same set of pixels as ours: every pixel of the fill colour in one is so in the other.
  const std::vector<Color32> ours = OurFill(r);
  bool same = true;
  long long filled = 0;
  for (int y = 0; y < H && same; ++y)
    for (int x = 0; x < W; ++x) {
      const bool a = img.at<int32_t>(y, x) == nv, b = ours[size_t(y) * W + x] == kYellow;
      same = same && a == b;
      filled += a;
    }
  state.counters["same_pixels"] = same ? 1 : 0;
  state.counters["filled_pixels"] = double(filled);
}
BENCHMARK(BM_OpenCvFloodFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#else
void BM_OpenCvFloodFill(benchmark::State& state) {
  state.SkipWithError("OpenCV is not installed (libopencv-dev): no peer to compare with");
}
BENCHMARK(BM_OpenCvFloodFill)->Arg(0)->Arg(1);
#endif

// From the tap to the fill on the screen: the tap's frame, then frames until the screen under
// the finger shows the fill colour.
void BM_TapToScreen(benchmark::State& state) {
  pomelu::bench::BenchEditor ed;
  ed.driver->Tap("Btn_Cancel");  // no tutorial: the first start's question goes
  ed.DrawStrokes(ed.currentPage(), 0, 300);
  ed.driver->Frame(2);
  pomelu::Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  pomelu::bench::FrameCosts costs;
  const engine::Vec2 at{W / 2.0f, H / 2.0f};
  bool colour = false;
  for (auto _ : state) {
    // Alternate two colours, so that every tap changes the pixels under the finger.
    colour = !colour;
    Inside(p).pen.paintBucket_color =
        colour ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1};
    const Color32 want = pomelu::fill::FillColor32(Inside(p).pen.paintBucket_color);
    costs.Frame(*ed.driver, [&] { ed.driver->Down(0, at); });
    costs.Frame(*ed.driver, [&] { ed.driver->Up(0); });
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
      auto px = ed.driver->ScreenPixels();  // the screen as the window would show it
      shown = px[size_t(at.y) * W + size_t(at.x)] == want;
      if (!shown) costs.Frame(*ed.driver);
    }
    if (!shown) state.SkipWithError("the fill did not reach the screen");
  }
  costs.Report(state);
}
BENCHMARK(BM_TapToScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
