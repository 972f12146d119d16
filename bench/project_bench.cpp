// Saving a project of 100 pages that are all stored already, at 1080x2160: what the save routine
// itself costs once its start tip has gone (the table, the list and loading the two pages back).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/scene_setup.h"
#include "engine/frontend/headless.h"
#include "engine/platform/process_memory.h"
#include "ui/ui_manager.h"

namespace {

// The heap settings the program makes at start-up.
const int kHeapSettings = (engine::LimitHeapPools(), 0);

using namespace pomelu;

void BM_SaveHundredStoredPages(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / "pomelu-bench-save";
  std::filesystem::remove_all(root);
  engine::EngineConfig cfg;
  cfg.screenWidth = 1080;
  cfg.screenHeight = 2160;
  engine::Engine eng(cfg);
  EditorScene scene = BuildEditorScene(eng, root.string());
  engine::HeadlessDriver d(eng);
  d.Frame();
  Painter& p = *scene.painter;
  for (int i = 0; i < 99; ++i) {
    p.OnBtnInsertClick();
    d.Frame(2);
  }
  auto saveOnce = [&] {
    p.OnBtnSaveClick();
    d.Frame();
    if (scene.ui && scene.ui->Text_tip) scene.ui->Text_tip->gameObject().SetActive(false);
    while (p.ctx.gameState.state == State::save) d.Frame();
    d.Frame(2);
  };
  saveOnce();  // every page is stored now
  for (auto _ : state) {
    p.OnBtnSaveClick();
    d.Frame();
    state.PauseTiming();
    if (scene.ui && scene.ui->Text_tip) scene.ui->Text_tip->gameObject().SetActive(false);
    state.ResumeTiming();
    while (p.ctx.gameState.state == State::save) d.Frame();
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_SaveHundredStoredPages)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
