// What the benchmarks share: a whole editor at the reference screen of 1080x2160 in a fresh
// temporary storage root, strokes made as the stroke tool leaves them (each one a step of its
// page's history), the page window run to its end, and the cost of frames counted the way
// --frame-times counts them: a frame together with the commands (touches, clicks) before it.
// Header only; main thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/painter_internals.h"
#include "app/scene_setup.h"
#include "drawing/pen_state.h"
#include "drawing/stroke_tool.h"
#include "engine/frontend/headless.h"
#include "engine/platform/process_memory.h"
#include "engine/testing/temp_dir.h"
#include "model/page_history.h"

namespace pomelu::bench {

inline constexpr int kScreenWidth = 1080;
inline constexpr int kScreenHeight = 2160;
// A big pen: the pen-size slider at 0.3, about 60 screen pixels wide at the start-up view (the
// start-up pen is about 27).
inline const float kFatPenWidth = drawing::SliderWidth(0.3f);
inline constexpr int kStrokePoints = 50;

// The cost of a run of frames: each frame with the commands given before it.
class FrameCosts {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs `commands`, then one frame, and counts both as that frame's cost.
  template <class Commands>
  void Frame(engine::HeadlessDriver& driver, Commands&& commands) {
    auto t0 = Clock::now();
    commands();
    driver.Frame();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    total_ms_ += ms;
    worst_ms_ = std::max(worst_ms_, ms);
    ++frames_;
  }
  void Frame(engine::HeadlessDriver& driver) {
    Frame(driver, [] {});
  }

  // Counters: the worst frame of the whole run and the frames per iteration; with a prefix
  // (one part of an iteration) also that part's milliseconds per iteration.
  void Report(benchmark::State& state, const std::string& prefix = "") const {
    state.counters[prefix + "worst_frame_ms"] = worst_ms_;
    if (state.iterations() == 0) return;
    state.counters[prefix + "frames"] = double(frames_) / double(state.iterations());
    if (!prefix.empty()) state.counters[prefix + "ms"] = total_ms_ / double(state.iterations());
  }
  double worst() const { return worst_ms_; }
  int frames() const { return frames_; }
  // The frames of both as one run.
  static FrameCosts Merge(const FrameCosts& a, const FrameCosts& b) {
    FrameCosts m;
    m.total_ms_ = a.total_ms_ + b.total_ms_;
    m.worst_ms_ = std::max(a.worst_ms_, b.worst_ms_);
    m.frames_ = a.frames_ + b.frames_;
    return m;
  }

 private:
  double total_ms_ = 0, worst_ms_ = 0;
  int frames_ = 0;
};

class BenchEditor {
 public:
  // In a fresh temporary storage root, or in `storeRoot` (one that outlives the editor).
  explicit BenchEditor(const std::string& storeRoot = {}) {
    engine::EngineConfig cfg;
    cfg.screenWidth = kScreenWidth;
    cfg.screenHeight = kScreenHeight;
    engine = std::make_unique<engine::Engine>(cfg);
    // As a scripted run: the first-start question is answered, so no question covers the canvas.
    AnswerFirstStart(*engine);
    scene = BuildEditorScene(*engine, storeRoot.empty() ? root.path().string() : storeRoot);
    Inside(*scene.painter).store.writeInBackground = true;  // as the program runs it
    driver = std::make_unique<engine::HeadlessDriver>(*engine);
    // Frames cost what they cost in the window: the background work goes on beside them.
    driver->SetWaitForBackgroundWork(false);
    driver->Frame();
  }
  ~BenchEditor() {
    // The editor's threads and files go before the folder does.
    driver.reset();
    engine.reset();
  }

  engine::testing::TempDir root{"pomelu-bench-"};
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;

  Painter& painter() { return *scene.painter; }
  EditorContext& ctx() { return Inside(*scene.painter).ctx; }
  PageObj& page(int i) { return *ctx().PageList.at(i); }
  PageObj& currentPage() { return *ctx().currentPage; }

  // `n` strokes of kStrokePoints points on `layer` of `page`, as a hand draws them: each starts
  // somewhere on the canvas and runs on in a gently turning line, a few pixels per point, inside
  // the canvas (about 300 pixels long at the start-up view). Each is a history step of its page;
  // the pen's colour, the given width.
  void DrawStrokes(PageObj& page, int layer, int n, float width = kFatPenWidth) {
    EditorContext& c = ctx();
    const engine::Vec3 lo = c.canvas_world_position_left_botom_point;
    const engine::Vec3 hi = c.canvas_world_position_right_top_point;
    std::uniform_real_distribution<float> ux(lo.x, hi.x), uy(lo.y, hi.y);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), turn(-0.25f, 0.25f);
    const float step = c.canvas_width_in_world / 180;  // 6 screen pixels at the start-up view
    // The editor's own pen at the given width for these strokes (a pen is not copied: it owns
    // the writer of the colour file).
    drawing::PenState& pen = Inside(painter()).pen;
    const float penWidth = pen.line_width;
    pen.line_width = width;
    for (int s = 0; s < n; ++s) {
      engine::SceneObject* go = engine->scene().Instantiate("line", page.layers[layer].object());
      auto* lr = go->GetComponent<engine::PolylineRenderer>();
      drawing::ApplyPen(*lr, pen, page);
      std::vector<engine::Vec3> pts;
      engine::Vec3 at{ux(rng_), uy(rng_), 1};
      float heading = angle(rng_);
      for (int i = 0; i < kStrokePoints; ++i) {
        pts.push_back(at);
        heading += turn(rng_);
        at.x = std::clamp(at.x + step * std::cos(heading), lo.x, hi.x);
        at.y = std::clamp(at.y + step * std::sin(heading), lo.y, hi.y);
      }
      lr->SetPositions(pts);
      page.AddElements(go->ref(), layer);
      AddAddLineCommand(engine->scene(), page);
    }
    pen.line_width = penWidth;
  }

  // The same strokes one at a time with a frame after each, as strokes come from a hand: a stroke
  // is finished by the time the next one starts.
  void DrawStrokesByHand(PageObj& page, int layer, int n) {
    for (int s = 0; s < n; ++s) {
      DrawStrokes(page, layer, 1);
      driver->Frame();
    }
  }

  // True once the page window has done its work: nothing is being stored, the current page and
  // the one before it are live and shown, and every other page is stored.
  bool PagesSettled() {
    EditorContext& c = ctx();
    if (c.isSaveingPage || c.currentPage != c.PageList.at(c.cur_p).get()) return false;
    for (int i = 0; i < int(c.PageList.size()); ++i) {
      const bool shown = i == c.cur_p || i == c.cur_p - 1;
      if (c.PageList[i]->isEmpty == shown) return false;
    }
    return true;
  }

  // Frames until the page window is done, each counted into `costs`; none when it is done
  // already. At most `maxFrames`.
  void FramesUntilPagesSettled(FrameCosts& costs, int maxFrames = 50) {
    for (int i = 0; i < maxFrames && !PagesSettled(); ++i) costs.Frame(*driver);
  }
  // Runs `click` with the frame after it, then the frames until the page window is done.
  template <class Click>
  void ClickAndSettle(FrameCosts& costs, Click&& click) {
    costs.Frame(*driver, click);
    FramesUntilPagesSettled(costs);
  }
  void SettlePages() {
    FrameCosts ignored;
    FramesUntilPagesSettled(ignored);
  }

 private:
  std::mt19937 rng_{7};
};

// The editor's subsystems (see painter_internals.h).
inline PainterInternals Inside(BenchEditor& ed) {
  return Inside(ed.painter());
}

// min / median / max of `v` as three counters.
inline void ReportSpread(benchmark::State& state, const std::string& name, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  state.counters[name + "_min"] = v.front();
  state.counters[name + "_median"] = v[v.size() / 2];
  state.counters[name + "_max"] = v.back();
}

// Where the settled memory is, one sample an iteration: the heap with what it holds free, big
// anonymous mappings and file-backed pages, reported as settled_*_MB spreads.
struct SettledMemorySpreads {
  std::vector<double> heap, heapFree, bigMaps, files;
  void Add(const engine::MemoryBreakdown& m) {
    heap.push_back(m.heapBytes / 1048576.0);
    heapFree.push_back(m.heapFree / 1048576.0);
    bigMaps.push_back(m.bigAnonBytes / 1048576.0);
    files.push_back(m.fileBytes / 1048576.0);
  }
  void Report(benchmark::State& state) const {
    ReportSpread(state, "settled_heap_MB", heap);
    ReportSpread(state, "settled_heap_free_MB", heapFree);
    ReportSpread(state, "settled_big_maps_MB", bigMaps);
    ReportSpread(state, "settled_files_MB", files);
  }
};

}  // namespace pomelu::bench
