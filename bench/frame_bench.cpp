// Frame costs of the editor at the reference screen of 1080x2160: an idle frame, and a frame
// while a stroke grows on a layer that already holds 500 strokes of 50 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "app/scene_setup.h"
#include "engine/frontend/headless.h"
#include "engine/platform/process_memory.h"
#include "model/page_history.h"

namespace {

// The heap settings the program makes at start-up.
const int kHeapSettings = (engine::LimitHeapPools(), 0);

using namespace pomelu;

struct Bench {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "pomelu-bench-root";
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;

  explicit Bench(int strokes, bool everyLayer = false) {
    engine::EngineConfig cfg;
    cfg.screenWidth = 1080;
    cfg.screenHeight = 2160;
    engine = std::make_unique<engine::Engine>(cfg);
    scene = BuildEditorScene(*engine, root.string());
    driver = std::make_unique<engine::HeadlessDriver>(*engine);
    driver->Frame();
    // Strokes made directly, as the stroke tool leaves them: 50 points each, scattered.
    Painter& p = *scene.painter;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(p.ctx.canvas_world_position_left_botom_point.x,
                                             p.ctx.canvas_world_position_right_top_point.x);
    std::uniform_real_distribution<float> uy(p.ctx.canvas_world_position_left_botom_point.y,
                                             p.ctx.canvas_world_position_right_top_point.y);
    std::uniform_real_distribution<float> step(-0.01f, 0.01f);
    // Either all strokes on the current layer, or `strokes` on each layer of the current page
    // and on layer 0 of a previous page.
    std::vector<std::pair<PageObj*, int>> targets = {{p.ctx.currentPage, 0}};
    if (everyLayer) {
      PageContext ctx = p.ctx.pageContext();
      p.ctx.PageList.insert(p.ctx.PageList.begin(), std::make_unique<PageObj>(ctx));
      p.ctx.cur_p = 1;
      p.ctx.MoveToLastPageCam(*p.ctx.PageList[0]);
      targets = {{p.ctx.currentPage, 0}, {p.ctx.currentPage, 1}, {p.ctx.PageList[0].get(), 0}};
    }
    for (auto [page, layer] : targets)
      for (int s = 0; s < strokes; ++s) {
        engine::SceneObject* go = engine->scene().Instantiate("line", page->layers[layer].object());
        p.stroke.SetLineRenderProperty(go);
        auto* lr = go->GetComponent<engine::PolylineRenderer>();
        std::vector<engine::Vec3> pts;
        engine::Vec3 at{ux(rng), uy(rng), 1};
        for (int i = 0; i < 50; ++i) {
          pts.push_back(at);
          at = at + engine::Vec3{step(rng), step(rng), 0};
        }
        lr->SetPositions(pts);
        page->AddElements(go->ref(), layer);
        if (page == p.ctx.currentPage) AddAddLineCommand(p.scene(), *p.ctx.currentPage);
      }
    driver->Frame(2);  // render everything once
  }
};

void BM_IdleFrame(benchmark::State& state) {
  Bench b(500);
  for (auto _ : state) b.driver->Frame();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameWhileStrokeGrows(benchmark::State& state) {
  Bench b(500);
  auto& d = *b.driver;
  int i = 0;
  auto point = [&](int k) {
    // A zig-zag over the middle of the screen, a few pixels per frame as a finger moves.
    float t = float(k % 200);
    return engine::Vec2{200 + 3.5f * t, 1080 + 300 * std::sin(k * 0.05f)};
  };
  d.Down(0, point(0));
  d.Frame();
  for (auto _ : state) {
    if (++i % 200 == 0) {  // lift and start a new stroke now and then
      state.PauseTiming();
      d.Up(0);
      d.Frame(2);
      d.Down(0, point(i));
      d.Frame();
      state.ResumeTiming();
    }
    d.Move(0, point(i));
    d.Frame();
  }
}
BENCHMARK(BM_FrameWhileStrokeGrows)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One frame of a two-finger spread over the canvas: every layer view zooms.
void BM_PinchFrame(benchmark::State& state) {
  Bench b(200, true);
  auto& d = *b.driver;
  d.Down(0, {440, 1080});
  d.Down(1, {640, 1080});
  d.Frame(2);
  int i = 0;
  for (auto _ : state) {
    // Spread and pinch back and forth, 12 pixels a frame, so the view never hits a limit.
    float s = 100 + 12.0f * float(i % 40 < 20 ? i % 20 : 20 - i % 20);
    ++i;
    d.Move(0, {540 - s, 1080});
    d.Move(1, {540 + s, 1080});
    d.Frame();
  }
}
BENCHMARK(BM_PinchFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One undo, as the undo button does it, including the frame that shows it.
void BM_UndoFrame(benchmark::State& state) {
  Bench b(200, true);
  Painter& p = *b.scene.painter;
  for (auto _ : state) {
    p.OnBtnUndoClick();
    b.driver->Frame();
    state.PauseTiming();
    p.OnBtnRedoClick();
    b.driver->Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
