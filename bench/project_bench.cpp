// Saving a project and starting a play at 1080x2160, the background work beside the frames as in
// a window:
//
//   BM_SaveHundredDrawnPages  a project of 100 pages, each drawn with 100 fat strokes and stored
//                             by the page window as the pages were made; before each save the
//                             current page is drawn on anew (not timed). From the tap: storing
//                             the two live pages, the table, the list, and the page window
//                             bringing the two pages back (the start tip holds nothing up).
//   BM_PlayFirstPicture       a project of 20 such pages, the current one drawn on anew before
//                             each play (not timed): from the tap on play to its first picture on
//                             the screen (the save, the live pages put away, the first page
//                             decoded). Five runs: min, median and max.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_editor.h"
#include "engine/platform/process_memory.h"
#include "ui/ui_manager.h"

namespace {

// The heap settings the program makes at start-up.
const int kHeapSettings = (engine::LimitHeapPools(), 0);

using namespace pomelu;
using pomelu::bench::BenchEditor;
using pomelu::bench::FrameCosts;

constexpr int kPages = 100;
constexpr int kStrokesPerPage = 100;

void BM_SaveHundredDrawnPages(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  for (int i = 0; i < kPages; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame();
  }
  FrameCosts costs;
  for (auto _ : state) {
    state.PauseTiming();
    ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame(2);
    state.ResumeTiming();
    costs.Frame(*ed.driver, [&] { p.OnBtnSaveClick(); });
    while (ed.ctx().gameState.state == State::save) costs.Frame(*ed.driver);
    ed.FramesUntilPagesSettled(costs);
  }
  if (!ed.PagesSettled() || ed.currentPage().isEmpty) state.SkipWithError("the save did not end");
  costs.Report(state);
}
BENCHMARK(BM_SaveHundredDrawnPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double Least(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double Most(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

void BM_PlayFirstPicture(benchmark::State& state) {
  constexpr int kPlayPages = 20;
  BenchEditor ed;
  Painter& p = ed.painter();
  for (int i = 0; i < kPlayPages; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame();
  }
  const playback::Playback& play = Inside(p).playback;
  FrameCosts costs;
  bool shown = true;
  for (auto _ : state) {
    state.PauseTiming();
    ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame(2);
    state.ResumeTiming();
    costs.Frame(*ed.driver, [&] { p.OnBtnPlayClick(); });
    for (int f = 0; f < 100000 && play.picturesShown == 0; ++f) costs.Frame(*ed.driver);
    shown = shown && play.picturesShown > 0;
    state.PauseTiming();
    p.OnBtnPlayClick();
    for (int f = 0; f < 100000 && play.busy(); ++f) ed.driver->Frame();
    ed.SettlePages();
    state.ResumeTiming();
  }
  if (!shown) state.SkipWithError("the play showed no picture");
  costs.Report(state);
}
BENCHMARK(BM_PlayFirstPicture)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Least)
    ->ComputeStatistics("max", Most);

}  // namespace

BENCHMARK_MAIN();
