// The paint bucket at the reference screen of 1080x2160.
//
//   BM_FillKernel/<region>        the fill kernel: four workers, claims and the colour put under
//                                 the antialiased edges, from start to the finished picture
//   BM_FillKernelOneThread/<region>  the same kernel with all four workers' steps on one thread:
//                                 its cost on one core, to set beside OpenCV's one
//   BM_GapClose/<region>/<N>      the fill that closes gaps up to N px (0: the same area as the
//                                 kernel's), on one thread as it runs in the editor: to set
//                                 beside BM_FillKernelOneThread on the same region
//   BM_OpenCvFloodFill/<region>   OpenCV's floodFill on the same picture, 4-connected, exact
//                                 colour (each pixel's four bytes as one 32-bit value), on one
//                                 thread (cv::setNumThreads(1); the fill has no threads anyway);
//                                 only when OpenCV is installed (`apt-get install libopencv-dev`,
//                                 then configure again; the program never uses it)
//   BM_TapToScreen/<paced>        a tap with the bucket on a page of 300 fat strokes: the tap's
//                                 frame, the frame that shows the fill, and the time between;
//                                 frames back to back (0) or every 16.7 ms as at 60 Hz (1)
//
// Regions: 0 the whole screen (a few small rings of ink stand in it), 1 a ring-shaped region
// between two antialiased circles, 2 the paper between 150 long wavy strokes of varied width as a
// user draws them (drawing_frames.h), tapped near the middle, 3 a cell of a page of long wavy
// strokes across and down whose lines have gaps of 1 to 6 px (the exact fill leaks out of the
// cell, a fill closing gaps of 4 px does not). Both sides fill the same picture
// from a pixel whose four diagonal neighbours lie in the same region, so that both fill the same
// set of pixels; the counter "same_pixels" is 1 when the sets were checked equal. Each case
// repeats five times and reports min / median / max; say the load (`uptime`) beside them.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_editor.h"
#include "drawing_frames.h"
#include "fill/flood_fill.h"
#include "fill/gap_close.h"
#include "fill/read_back.h"

#ifdef POMELU_HAVE_OPENCV
#include <opencv2/core/utility.hpp>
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
  if (which == 2) {
    cairo_destroy(cr);
    // A layer as the bucket reads it: straight pixels, the faint fringe cleared.
    r.pixels = pomelu::bench::WavyPage(0, W, H, 150, false);
    pomelu::fill::FilterColorPass(r.pixels.data(), r.pixels.size());
    auto clear = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (r.pixels[size_t(y + dy) * W + size_t(x + dx)] != Color32{}) return false;
      return true;
    };
    // The paper pixel nearest the middle, with its diagonal neighbours paper too.
    for (int d = 0; d < W / 2; ++d)
      for (int y = H / 2 - d; y <= H / 2 + d; ++y)
        for (int x = W / 2 - d; x <= W / 2 + d; ++x)
          if (clear(x, y)) {
            r.gx = x, r.gy = y;
            return r;
          }
    return r;
  }
  if (which == 3) {
    // Long wavy strokes across and down the page that cross one another, cut by gaps.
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
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 6; ++j) {
        const double gap = 1 + (i + j) % 6;
        cairo_rectangle(cr, 220 + j * 215.0 - gap / 2, 60 + i * 240.0, gap, 120);
      }
    cairo_fill(cr);
    r.gx = 110 + 2 * 215 + 107, r.gy = 120 + 4 * 240 + 120;
  } else if (which == 0) {
    for (int i = 0; i < 12; ++i) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, 150 + (i % 4) * 260, 300 + (i / 4) * 700, 60, 0, 6.2831853);
    }
    cairo_stroke(cr);
    r.gx = W / 2, r.gy = H / 2;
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
  static const Region regions[] = {MakeRegion(0), MakeRegion(1), MakeRegion(2), MakeRegion(3)};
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
void Stats(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}

BENCHMARK(BM_FillKernel)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(Stats);

void BM_FillKernelOneThread(benchmark::State& state) {
  const Region& r = RegionOf(int(state.range(0)));
  std::vector<Color32> px;
  for (auto _ : state) {
    state.PauseTiming();
    px = r.pixels;
    state.ResumeTiming();
    pomelu::fill::FloodFill::RunOnOneThread(px, W, H, r.gx, r.gy, kYellow);
    benchmark::DoNotOptimize(px.data());
  }
  long long filled = 0;
  for (const Color32& c : px) filled += c == kYellow;
  state.counters["filled_pixels"] = double(filled);
}
BENCHMARK(BM_FillKernelOneThread)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(Stats);

void BM_GapClose(benchmark::State& state) {
  const Region& r = RegionOf(int(state.range(0)));
  std::vector<Color32> px;
  for (auto _ : state) {
    state.PauseTiming();
    px = r.pixels;
    state.ResumeTiming();
    pomelu::fill::FillClosingGaps(px, W, H, r.gx, r.gy, kYellow, int(state.range(1)));
    benchmark::DoNotOptimize(px.data());
  }
  long long filled = 0;
  for (const Color32& c : px) filled += c == kYellow;
  state.counters["filled_pixels"] = double(filled);
}
BENCHMARK(BM_GapClose)
    ->ArgsProduct({{2, 3}, {0, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(Stats);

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
  cv::setNumThreads(1);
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
BENCHMARK(BM_OpenCvFloodFill)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(Stats);
#else
void BM_OpenCvFloodFill(benchmark::State& state) {
  state.SkipWithError("OpenCV is not installed (libopencv-dev): no peer to compare with");
}
BENCHMARK(BM_OpenCvFloodFill)->Arg(0)->Arg(1)->Arg(2);
#endif

// From the tap to the fill on the screen: the tap's frame (the finger goes down), the frames
// after it until the screen under the finger shows the fill colour, and the time from the start
// of the tap's frame to the end of the frame that shows it. Argument 0: frames follow each other
// at once, as in a run that is never idle (the workers then race the frames); 1: frames start
// every 16.7 ms as at 60 Hz, the workers running in between as in the window, which is what
// "shown within 2 frames" asks (frames_to_shown 1: the frame after the tap's shows it).
// Counters: each kind of frame's mean and worst over the taps, the frames from the tap to the
// one that shows the fill (mean and worst).
void BM_TapToScreen(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  pomelu::bench::BenchEditor ed;
  ed.driver->Tap("Btn_Cancel");  // no tutorial: the first start's question goes
  ed.DrawStrokes(ed.currentPage(), 0, 300);
  ed.driver->Frame(2);
  pomelu::Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const auto period = std::chrono::microseconds(16667);
  const engine::Vec2 at{W / 2.0f, H / 2.0f};
  bool colour = false;
  double tapSum = 0, tapWorst = 0, showSum = 0, showWorst = 0, toShownSum = 0, toShownWorst = 0;
  double otherWorst = 0, framesSum = 0, framesWorst = 0;
  int taps = 0;
  for (auto _ : state) {
    // Alternate two colours, so that every tap changes the pixels under the finger.
    colour = !colour;
    Inside(p).pen.paintBucket_color =
        colour ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1};
    const Color32 want = pomelu::fill::FillColor32(Inside(p).pen.paintBucket_color);
    const auto t0 = Clock::now();
    ed.driver->Down(0, at);
    ed.driver->Frame();
    const double tap = ms(Clock::now() - t0);
    bool shown = false, lifted = false;
    int frames = 0;
    double show = 0;
    while (!shown && frames < 100) {
      auto px = ed.driver->ScreenPixels();  // the screen as the window would show it (not timed)
      if (px[size_t(at.y) * W + size_t(at.x)] == want) {
        shown = true;
        break;
      }
      if (paced) std::this_thread::sleep_until(t0 + (frames + 1) * period);
      const auto f0 = Clock::now();
      if (!lifted) ed.driver->Up(0), lifted = true;  // the finger lifts in the next frame
      ed.driver->Frame();
      show = ms(Clock::now() - f0);
      ++frames;
      if (frames > 1) otherWorst = std::max(otherWorst, show);
    }
    if (!shown) state.SkipWithError("the fill did not reach the screen");
    const double toShown = ms(Clock::now() - t0);
    tapSum += tap, tapWorst = std::max(tapWorst, tap);
    showSum += show, showWorst = std::max(showWorst, show);
    toShownSum += toShown, toShownWorst = std::max(toShownWorst, toShown);
    framesSum += frames, framesWorst = std::max(framesWorst, double(frames));
    ++taps;
    ed.driver->Frame(2);  // the lift settles before the next tap
    if (paced) std::this_thread::sleep_for(2 * period);
  }
  state.counters["tap_frame_ms"] = tapSum / taps;
  state.counters["tap_frame_worst_ms"] = tapWorst;
  state.counters["shown_frame_ms"] = showSum / taps;
  state.counters["shown_frame_worst_ms"] = showWorst;
  state.counters["tap_to_shown_ms"] = toShownSum / taps;
  state.counters["tap_to_shown_worst_ms"] = toShownWorst;
  state.counters["frames_to_shown"] = framesSum / taps;
  state.counters["frames_to_shown_worst"] = framesWorst;
  state.counters["frames_between_worst_ms"] = otherWorst;
}
BENCHMARK(BM_TapToScreen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(Stats);

}  // namespace

BENCHMARK_MAIN();
