// Saving a project at 1080x2160:
//
//   BM_SaveHundredDrawnPages  a project of 100 pages, each drawn with 100 fat strokes and stored
//                             by the page window as the pages were made; before each save the
//                             current page is drawn on anew (not timed). What the save costs once
//                             its start tip has gone: storing the two live pages, the table, the
//                             list, and the page window bringing the two pages back.
#include <benchmark/benchmark.h>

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
  auto hideStartTip = [&] {
    if (ed.scene.ui && ed.scene.ui->Text_tip) ed.scene.ui->Text_tip->gameObject().SetActive(false);
  };
  FrameCosts costs;
  for (auto _ : state) {
    state.PauseTiming();
    ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame(2);
    state.ResumeTiming();
    costs.Frame(*ed.driver, [&] { p.OnBtnSaveClick(); });
    state.PauseTiming();
    hideStartTip();
    state.ResumeTiming();
    while (ed.ctx().gameState.state == State::save) costs.Frame(*ed.driver);
    ed.FramesUntilPagesSettled(costs);
  }
  if (!ed.PagesSettled() || ed.currentPage().isEmpty) state.SkipWithError("the save did not end");
  costs.Report(state);
}
BENCHMARK(BM_SaveHundredDrawnPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
