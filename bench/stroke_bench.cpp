// What a stroke that follows the pressure costs against the same stroke at one width, at the
// reference screen of 1080x2160, on the main thread alone (no background work runs beside it).
// /0 is the stroke without pressure (a mouse: one width, drawn as one cairo stroke), /1 the same
// path with a pressure that swells and fades along it (a width at every point, drawn as one
// filled outline).
//
//   BM_WavyStrokeFrame     a frame while a finger draws a long wavy stroke across the page, with
//                          the moves before it; the stroke grows to 1,500 points (a lift and a
//                          new press, not timed, every 1,500 frames)
//   BM_WavyStrokeWholeDraw the finished stroke of 1,500 points drawn whole into a screen-sized
//                          picture, as a layer is drawn anew (after a zoom, an undo far down)
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "bench_editor.h"
#include "engine/render/renderer.h"

namespace {

using pomelu::bench::BenchEditor;
using pomelu::bench::FrameCosts;

constexpr int kPoints = 1500;

// Point k of the wavy path in screen pixels: back and forth across the page in rows, waving up
// and down, about 6 pixels a frame as a hand draws.
engine::Vec2 WavyPoint(int k) {
  const int row = (k / 150) % 10;
  const float t = float(k % 150) / 150;
  const float x = row % 2 ? 980 - 880 * t : 100 + 880 * t;
  return {x, 400 + 140 * float(row) + 50 * std::sin(float(k) * 0.21f)};
}

// The pressure at point k: swells and fades over about a hundred frames, never quite off.
float WavyPressure(int k) {
  return 0.55f + 0.4f * std::sin(float(k) * 0.063f);
}

void BM_WavyStrokeFrame(benchmark::State& state) {
  const bool pressure = state.range(0) != 0;
  BenchEditor ed;
  ed.painter().OnPenSizeChanged(0.3f);  // a fat pen, about 60 pixels at full pressure
  engine::HeadlessDriver& d = *ed.driver;
  auto p = [&](int k) { return pressure ? WavyPressure(k) : engine::kNoPressure; };
  int k = 0;
  d.Down(0, WavyPoint(0), p(0));
  d.Frame();
  FrameCosts costs;
  for (auto _ : state) {
    if (++k % kPoints == 0) {
      state.PauseTiming();
      d.Up(0);
      d.Frame(2);
      ed.painter().OnBtnUndoClick();  // the page stays as light as at the start
      d.Frame();
      d.Down(0, WavyPoint(k), p(k));
      d.Frame();
      state.ResumeTiming();
    }
    costs.Frame(d, [&] { d.Move(0, WavyPoint(k), p(k)); });
  }
  costs.Report(state);
}
BENCHMARK(BM_WavyStrokeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WavyStrokeWholeDraw(benchmark::State& state) {
  const bool pressure = state.range(0) != 0;
  constexpr int kW = pomelu::bench::kScreenWidth, kH = pomelu::bench::kScreenHeight;
  engine::EngineConfig cfg;
  cfg.screenWidth = kW;
  cfg.screenHeight = kH;
  engine::Engine engine(cfg);
  engine::SceneObject* o = engine.scene().CreateObject("stroke");
  auto* lr = o->AddComponent<engine::PolylineRenderer>();
  const float width = 60;  // pixels at full pressure, as the fat pen above
  lr->set_startColor({0.1f, 0.1f, 0.12f, 1});
  lr->set_endColor(lr->startColor());
  lr->set_startWidth(width);
  lr->set_endWidth(width);
  std::vector<engine::Vec3> pts;
  for (int k = 0; k < kPoints; ++k) pts.push_back({WavyPoint(k).x, WavyPoint(k).y, 0});
  lr->SetPositions(pts);
  if (pressure)
    for (int k = 0; k < kPoints; ++k) lr->SetWidth(k, width * (0.3f + 0.7f * WavyPressure(k)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    lr->Draw(cr, engine::Affine2{});  // positions are device pixels
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_WavyStrokeWholeDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
