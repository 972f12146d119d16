// What a free-form selection costs a user at the reference screen of 1080x2160, on the main thread
// (no background work runs beside it).
//
//   BM_LassoMask/N     the coverage mask of a closed finger path of N points that loops round most
//                      of the page, wavy as a hand draws it (the mask alone, any thread could)
//   BM_LassoRelease    the frame in which such a path of 400 points (a frame each) is let go over a
//   page with 40
//                      strokes: the layer is read back, masked into the picture and the cut's
//                      patch, and the copy-or-cut question comes up (the selection is cancelled,
//                      untimed, before the next one)
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_editor.h"
#include "selection/lasso_mask.h"

namespace {

using pomelu::bench::BenchEditor;

// Point k of n of a loop round the page centre, 40 % of the page wide and 35 % high, with a
// wave of a few percent along it, in screen (and start-up layer) pixels.
engine::Vec2 LoopPoint(int k, int n) {
  const float t = 6.2831853f * float(k) / float(n);
  const float wave = 1 + 0.04f * std::sin(t * 23);
  return {540 + 440 * wave * std::cos(t), 1080 + 760 * wave * std::sin(t)};
}

std::vector<engine::Vec2> Loop(int n) {
  std::vector<engine::Vec2> path;
  for (int k = 0; k < n; ++k) path.push_back(LoopPoint(k, n));
  return path;
}

void BM_LassoMask(benchmark::State& state) {
  const std::vector<engine::Vec2> path = Loop(int(state.range(0)));
  for (auto _ : state) {
    auto mask = pomelu::selection::LassoCoverage(path, 1080, 2160);
    benchmark::DoNotOptimize(mask);
  }
}
BENCHMARK(BM_LassoMask)->Arg(100)->Arg(800)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_LassoRelease(benchmark::State& state) {
  BenchEditor ed;
  ed.DrawStrokes(ed.currentPage(), 0, 40);
  ed.driver->Frame(2);
  ed.painter().OnBtnSelectClick();
  ed.painter().SetSelectLasso(true);
  ed.driver->Frame();
  constexpr int kPoints = 400;
  for (auto _ : state) {
    state.PauseTiming();
    ed.driver->Down(0, LoopPoint(0, kPoints));
    ed.driver->Frame();
    for (int k = 1; k < kPoints; ++k) {
      ed.driver->Move(0, LoopPoint(k, kPoints));
      ed.driver->Frame();
    }
    ed.driver->Up(0);
    state.ResumeTiming();
    ed.driver->Frame();
    state.PauseTiming();
    if (!Inside(ed.painter()).select.isSelected) {
      state.SkipWithError("nothing was selected");
      break;
    }
    ed.painter().OnBtnSelectCancelClick();
    ed.painter().OnBtnSelectClick();
    ed.driver->Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LassoRelease)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
