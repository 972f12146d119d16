// Page storage at the reference screen of 1080x2160: storing one changed page (both layers and
// the composite; page 0 also writes the thumbnail), loading one page, and the resident memory of
// an editor whose 300 pages are stored (printed before the benchmarks run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/scene_setup.h"
#include "engine/frontend/headless.h"
#include "engine/platform/process_memory.h"

namespace {

using namespace pomelu;
namespace fs = std::filesystem;

// Resident memory of this process in MB (VmRSS).
double ResidentMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Editor {
  fs::path root;
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;
  std::mt19937 rng{7};

  explicit Editor(const std::string& name) {
    root = fs::temp_directory_path() / ("pomelu-storage-bench-" + name);
    fs::remove_all(root);
    engine::EngineConfig cfg;
    cfg.screenWidth = 1080;
    cfg.screenHeight = 2160;
    engine = std::make_unique<engine::Engine>(cfg);
    scene = BuildEditorScene(*engine, root.string());
    driver = std::make_unique<engine::HeadlessDriver>(*engine);
    driver->Frame();
  }
  ~Editor() {
    driver.reset();
    engine.reset();
    fs::remove_all(root);
  }
  Painter& p() { return *scene.painter; }

  // `n` scattered strokes of 50 points on `layer` of the current page, as the stroke tool leaves
  // them.
  void Strokes(int layer, int n) {
    Painter& pa = p();
    std::uniform_real_distribution<float> ux(pa.ctx.canvas_world_position_left_botom_point.x,
                                             pa.ctx.canvas_world_position_right_top_point.x);
    std::uniform_real_distribution<float> uy(pa.ctx.canvas_world_position_left_botom_point.y,
                                             pa.ctx.canvas_world_position_right_top_point.y);
    std::uniform_real_distribution<float> step(-0.01f, 0.01f);
    PageObj& page = *pa.ctx.currentPage;
    for (int s = 0; s < n; ++s) {
      engine::SceneObject* go = engine->scene().Instantiate("line", page.layers[layer].object());
      pa.stroke.SetLineRenderProperty(go);
      std::vector<engine::Vec3> pts;
      engine::Vec3 at{ux(rng), uy(rng), 1};
      for (int i = 0; i < 50; ++i) {
        pts.push_back(at);
        at = at + engine::Vec3{step(rng), step(rng), 0};
      }
      go->GetComponent<engine::PolylineRenderer>()->SetPositions(pts);
      page.AddElements(go->ref(), layer);
    }
  }

  // Brings page i back as the current page, as the page window does.
  void Show(int i) {
    Painter& pa = p();
    PageObj& page = *pa.ctx.PageList[i];
    if (page.isEmpty) pa.store.LoadPage(i);
    pa.ctx.currentPage = &page;
    pa.ctx.MoveToCurrentPageCam(page);
    page.container()->SetActive(true);
    driver->Frame();
  }
};

// Page `index` holds 300 strokes per layer, already flattened into its pictures; each iteration
// adds one stroke to each layer and stores the page.
void BM_StoreChangedPage(benchmark::State& state) {
  const int index = int(state.range(0));
  Editor ed("store");
  Painter& p = ed.p();
  if (index == 1) p.OnBtnInsertClick();
  ed.driver->Frame();
  ed.Strokes(0, 300);
  ed.Strokes(1, 300);
  ed.driver->Frame();
  p.store.MovePageToHardware(index);
  ed.driver->Frame();
  for (auto _ : state) {
    state.PauseTiming();
    ed.Show(index);
    ed.Strokes(0, 1);
    ed.Strokes(1, 1);
    ed.driver->Frame();
    state.ResumeTiming();
    p.store.MovePageToHardware(index);
    state.PauseTiming();
    if (!p.ctx.PageList[index]->isEmpty) state.SkipWithError("the store failed");
    ed.driver->Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreChangedPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPage(benchmark::State& state) {
  Editor ed("load");
  Painter& p = ed.p();
  ed.Strokes(0, 300);
  ed.Strokes(1, 300);
  ed.driver->Frame();
  p.store.MovePageToHardware(0);
  ed.driver->Frame();
  for (auto _ : state) {
    p.store.LoadPage(0);
    state.PauseTiming();
    p.store.MovePageToHardware(0);  // unchanged: the pixels go, nothing is written
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// An editor that grows to 300 pages, each drawn on (both layers), turned through page by page so
// that the page window stores every page but the last two. Its resident memory is compared with
// the same editor when it had only two pages (both live, drawn on and reloaded the same way).
void ReportMemoryOf300StoredPages() {
  Editor ed("memory");
  Painter& p = ed.p();
  const double fresh = ResidentMB();
  double twoPages = 0;
  for (int i = 0; i < 300; ++i) {
    if (i > 0) p.OnBtnInsertClick();
    ed.Strokes(0, 20);
    ed.Strokes(1, 20);
    ed.driver->Frame();
    if (i == 1 || i == 299) {
      // Back and forth, so that the live pages hold pictures read from their files.
      p.OnBtnPreviousClick();
      ed.driver->Frame();
      p.OnBtnNextClick();
      ed.driver->Frame(3);
    }
    if (i == 1) twoPages = ResidentMB();
  }
  int live = 0;
  for (auto& page : p.ctx.PageList) live += !page->isEmpty;
  const double all = ResidentMB();
  std::printf(
      "memory (VmRSS): fresh editor %.1f MB; with 2 live pages %.1f MB; with 300 pages (%d live, "
      "%zu stored) %.1f MB: %+.1f MB for the stored pages\n",
      fresh, twoPages, live, p.ctx.PageList.size() - live, all, all - twoPages);
}

}  // namespace

int main(int argc, char** argv) {
  engine::LimitHeapPools();  // as the program does at start-up
  ReportMemoryOf300StoredPages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
