// Frame costs of the editor at the reference screen of 1080x2160, as a user meets them. A frame's
// cost includes the commands before it (touches, clicks), as --frame-times counts them.
//
//   BM_IdleFrame              a frame with nothing to do, 500 fat strokes on the page
//   BM_FrameWhileStrokeGrows  a frame while a finger draws, on a layer holding 2,000 fat strokes
//   BM_PinchGesture           a whole two-finger zoom: fingers down, 20 frames of spreading,
//                             lift, and the frames until the views show the new view drawn
//                             (rest_: those after the lift); /1 with 1,800 strokes on the page
//   BM_FirstStrokeAfterTurn   the turn back and its frames (not timed), then a long wavy stroke
//                             through touch input, each of its frames timed; /1 zoomed
//   BM_PageTurnBackAndForward the previous-page click and the frames until the page window is
//                             done, then the same for the next-page click; /1 zoomed and panned
//   BM_UndoFrame              the undo click and the frame that shows it
//   BM_QuickStrokes           short strokes as a quick hand makes them: press, three moves of
//                             about 60 pixels, lift, and the next press in the very next frame,
//                             on a layer holding 2,000 fat strokes (an iteration is one stroke)
//   BM_ColourPickFrame        a tap on the colour picker's square and the close that commits the
//                             colour and writes the colour file, as a window sees them (no wait
//                             for the file's thread)
//   BM_DrawingFrameWithOnionSkin a frame while a finger draws on the middle one of seven pages
//                             (300 fat strokes each); /0 with the onion skin off (the page
//                             before, untinted), /1 with three pages before and three after
//
// The last three run with 600 fat strokes on each of the two live pages (the current page and
// the one before it), and a drawn page stored before them.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_editor.h"
#include "engine/platform/process_memory.h"
#include "view/onion_skin_view.h"

namespace {

// The heap settings the program makes at start-up.
const int kHeapSettings = (engine::LimitHeapPools(), 0);

using namespace pomelu;
using pomelu::bench::BenchEditor;
using pomelu::bench::FrameCosts;

constexpr int kStrokesPerPage = 600;

// Pages 0, 1 and 2, made with the page buttons, each with kStrokesPerPage fat strokes on layer 0,
// drawn one a frame;
// page 2 is current, so pages 1 and 2 are live and page 0 is stored.
void DrawThreePages(BenchEditor& ed) {
  Painter& p = ed.painter();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokesByHand(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame(2);
  }
}

void BM_IdleFrame(benchmark::State& state) {
  BenchEditor ed;
  ed.DrawStrokes(ed.currentPage(), 0, 500);
  ed.driver->Frame(2);
  for (auto _ : state) ed.driver->Frame();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

// Each timed frame moves one finger a few pixels along a zig-zag over the middle of the screen,
// as a finger draws; now and then (not timed) it lifts and starts a new stroke.
void TimeGrowingStroke(benchmark::State& state, engine::HeadlessDriver& d) {
  auto point = [](int k) {
    float t = float(k % 200);
    return engine::Vec2{200 + 3.5f * t, 1080 + 300 * std::sin(k * 0.05f)};
  };
  int i = 0;
  d.Down(0, point(0));
  d.Frame();
  FrameCosts costs;
  for (auto _ : state) {
    if (++i % 200 == 0) {
      state.PauseTiming();
      d.Up(0);
      d.Frame(2);
      d.Down(0, point(i));
      d.Frame();
      state.ResumeTiming();
    }
    costs.Frame(d, [&] { d.Move(0, point(i)); });
  }
  costs.Report(state);
}

void BM_FrameWhileStrokeGrows(benchmark::State& state) {
  BenchEditor ed;
  ed.DrawStrokes(ed.currentPage(), 0, 2000);
  ed.driver->Frame(2);
  TimeGrowingStroke(state, *ed.driver);
}
BENCHMARK(BM_FrameWhileStrokeGrows)->Unit(benchmark::kMillisecond);

// One iteration is one gesture; gestures spread and pinch by turns, 12 pixels a frame, so the
// view never reaches a zoom limit.
void BM_PinchGesture(benchmark::State& state) {
  constexpr int kMoveFrames = 20;
  BenchEditor ed;
  DrawThreePages(ed);
  if (state.range(0)) {
    ed.DrawStrokes(ed.currentPage(), 0, 1800 - kStrokesPerPage);
    ed.driver->Frame(2);
  }
  auto& d = *ed.driver;
  FrameCosts costs, rest;
  bool spread = true;
  for (auto _ : state) {
    auto fingers = [&](int frame) {
      float s = 100 + 12.0f * float(spread ? frame : kMoveFrames - frame);
      d.Move(0, {540 - s, 1080});
      d.Move(1, {540 + s, 1080});
    };
    costs.Frame(d, [&] {
      float s = spread ? 100 : 100 + 12.0f * kMoveFrames;
      d.Down(0, {540 - s, 1080});
      d.Down(1, {540 + s, 1080});
    });
    for (int f = 1; f <= kMoveFrames; ++f) costs.Frame(d, [&] { fingers(f); });
    costs.Frame(d, [&] {
      d.Up(0);
      d.Up(1);
    });
    // The views stand still from the lift on; they are drawn anew once they have rested, a
    // budget of drawing work a frame.
    auto shownMoved = [&] {
      for (engine::Camera* c : Inside(ed).ctx.cameraList)
        if (c->targetTexture()->displayTransformed) return true;
      return false;
    };
    for (int f = 0; f < engine::Camera::kViewRestFrames || (shownMoved() && f < 1000); ++f)
      rest.Frame(d);
    spread = !spread;
  }
  FrameCosts::Merge(costs, rest).Report(state);
  rest.Report(state, "rest_");
}
BENCHMARK(BM_PinchGesture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);

// A long wavy stroke (about 800 pixels, two touch moves a frame) right after a turn back, on the
// page read back: each frame of the stroke counted, the turn not.
void BM_FirstStrokeAfterTurn(benchmark::State& state) {
  BenchEditor ed;
  DrawThreePages(ed);
  Painter& p = ed.painter();
  if (state.range(0)) {
    Inside(p).view.distance = 40;
    ed.driver->Frame(80);
  }
  auto& d = *ed.driver;
  FrameCosts costs;
  bool back = true;
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FrameCosts ignored;
    ed.ClickAndSettle(ignored, [&] { back ? p.OnBtnPreviousClick() : p.OnBtnNextClick(); });
    back = !back;
    d.Frame(4);
    state.ResumeTiming();
    engine::Vec2 at{300 + float(k % 5) * 60, 700 + float(k % 3) * 150};
    ++k;
    costs.Frame(d, [&] { d.Down(0, at); });
    for (int i = 1; i <= 20; ++i)
      costs.Frame(d, [&] {
        for (int m = 0; m < 2; ++m) {
          at = {at.x + 18, at.y + 40 * std::sin(float(2 * i + m) * 0.5f)};
          d.Move(0, at);
        }
      });
    costs.Frame(d, [&] { d.Up(0); });
  }
  costs.Report(state);
}
BENCHMARK(BM_FirstStrokeAfterTurn)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

// Page 2 is drawn on again before each iteration (not timed): turning back stores it with its
// fresh strokes, turning forward reads it back, while page 1 keeps its strokes live throughout.
void BM_PageTurnBackAndForward(benchmark::State& state) {
  BenchEditor ed;
  DrawThreePages(ed);
  Painter& p = ed.painter();
  if (state.range(0)) {
    // Zoomed in and panned, to where the current and the previous place round the camera
    // offsets differently; the views are drawn anew before the turns begin.
    Inside(p).view.distance = 40;
    Inside(p).view.cameraPosition = {0.05f, -0.0457f};
    ed.driver->Frame(80);
  }
  FrameCosts back, forward;
  int stores = 0;
  for (auto _ : state) {
    ed.ClickAndSettle(back, [&] { p.OnBtnPreviousClick(); });
    stores += ed.page(2).isEmpty;
    ed.ClickAndSettle(forward, [&] { p.OnBtnNextClick(); });
    state.PauseTiming();
    ed.DrawStrokesByHand(ed.currentPage(), 0, kStrokesPerPage);
    ed.driver->Frame(2);
    state.ResumeTiming();
  }
  if (stores != state.iterations()) state.SkipWithError("page 2 was not stored on every turn");
  FrameCosts::Merge(back, forward).Report(state);
  back.Report(state, "back_");
  forward.Report(state, "forward_");
}
BENCHMARK(BM_PageTurnBackAndForward)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

void BM_UndoFrame(benchmark::State& state) {
  BenchEditor ed;
  DrawThreePages(ed);
  Painter& p = ed.painter();
  FrameCosts costs;
  for (auto _ : state) {
    costs.Frame(*ed.driver, [&] { p.OnBtnUndoClick(); });
    state.PauseTiming();
    p.OnBtnRedoClick();
    ed.driver->Frame();
    state.ResumeTiming();
  }
  costs.Report(state);
}
BENCHMARK(BM_UndoFrame)->Unit(benchmark::kMillisecond);

// Seven pages of 300 fat strokes each, page 3 current.
void DrawSevenPages(BenchEditor& ed) {
  Painter& p = ed.painter();
  for (int i = 0; i < 7; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokes(ed.currentPage(), 0, 300);
    ed.driver->Frame(2);
  }
  for (int i = 0; i < 3; ++i) {
    p.OnBtnPreviousClick();
    ed.SettlePages();
  }
}

// The frames (each counted into `costs`) until the onion skin's worker has made its picture and
// it is shown; a page still being written is read once it is in place. The frames run back to
// back, as fast as the machine goes, so it takes a few.
void FramesUntilOnionShown(BenchEditor& ed, view::OnionSkinView& onion, FrameCosts& costs) {
  for (int i = 0; i < 100000 && (onion.building() || ed.ctx().pageWritesPending()); ++i)
    costs.Frame(*ed.driver);
  if (onion.building()) costs.Frame(*ed.driver);
}

// The onion skin off or at 3 + 3 pages, its stored pages read before the timing starts.
void BM_DrawingFrameWithOnionSkin(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  DrawSevenPages(ed);
  if (state.range(0) == 1) Inside(p).ctx.onionSkin = {true, 3, 3};
  auto& d = *ed.driver;
  d.Frame(4);
  // The stored pages the onion picture holds (two before, three after; the page just before is
  // live and shows through its own views).
  auto* onion = p.gameObject().GetComponent<view::OnionSkinView>();
  FrameCosts ignored;
  FramesUntilOnionShown(ed, *onion, ignored);
  d.Frame(2);
  state.counters["stored_onion_pages"] = double(onion->shownDistances().size());
  TimeGrowingStroke(state, d);
}
BENCHMARK(BM_DrawingFrameWithOnionSkin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The next-page click and the frames until the page window is done and the onion picture of the
// new page is shown, then the previous-page click likewise, onion skin off or at 3 + 3 pages:
// each turn reads the composites of the pages newly in reach (the page just put away among them)
// on the onion skin's worker.
void BM_PageTurnWithOnionSkin(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  DrawSevenPages(ed);
  if (state.range(0) == 1) Inside(p).ctx.onionSkin = {true, 3, 3};
  ed.driver->Frame(4);
  auto* onion = p.gameObject().GetComponent<view::OnionSkinView>();
  const int readBefore = onion->picturesRead();
  FrameCosts costs;
  for (auto _ : state) {
    ed.ClickAndSettle(costs, [&] { p.OnBtnNextClick(); });
    FramesUntilOnionShown(ed, *onion, costs);
    ed.ClickAndSettle(costs, [&] { p.OnBtnPreviousClick(); });
    FramesUntilOnionShown(ed, *onion, costs);
  }
  costs.Report(state);
  if (state.iterations() > 0)
    state.counters["composites_read"] =
        double(onion->picturesRead() - readBefore) / double(state.iterations());
}
BENCHMARK(BM_PageTurnWithOnionSkin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

void BM_QuickStrokes(benchmark::State& state) {
  BenchEditor ed;
  ed.DrawStrokes(ed.currentPage(), 0, 2000);
  ed.driver->Frame(2);
  engine::HeadlessDriver& d = *ed.driver;
  FrameCosts costs;
  int k = 0;
  for (auto _ : state) {
    const float x = 150 + float(k % 10) * 70, y = 500 + float((k / 10) % 15) * 80;
    ++k;
    costs.Frame(d, [&] { d.Down(0, {x, y}); });
    for (int i = 1; i <= 3; ++i)
      costs.Frame(d, [&] { d.Move(0, {x + 60 * float(i), y + 20 * std::sin(float(i))}); });
    costs.Frame(d, [&] { d.Up(0); });
  }
  costs.Report(state);
}
BENCHMARK(BM_QuickStrokes)->Unit(benchmark::kMillisecond);

void BM_ColourPickFrame(benchmark::State& state) {
  BenchEditor ed;
  engine::HeadlessDriver& d = *ed.driver;
  d.SetWaitForBackgroundWork(false);
  FrameCosts costs;
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Tap("Btn_PenColor");
    d.Tap("Win_PenColor/Btn_ColorPanel");
    const auto centre = d.CenterOf("Win_ColorPanel/ColorPanel");
    state.ResumeTiming();
    if (!centre) {
      state.SkipWithError("no colour picker");
      break;
    }
    const engine::Vec2 at{centre->x + float(k % 7) * 20 - 60, centre->y + float(k % 5) * 20 - 40};
    ++k;
    costs.Frame(d, [&] { d.Down(1, at); });
    costs.Frame(d, [&] { d.Up(1); });
    const auto close = d.CenterOf("Win_ColorPanel/Btn_Close");
    if (!close) break;
    costs.Frame(d, [&] { d.Down(1, *close); });
    costs.Frame(d, [&] { d.Up(1); });  // the close commits the colour and writes the file
  }
  d.SetWaitForBackgroundWork(true);
  d.WaitForBackgroundWork();
  costs.Report(state);
}
BENCHMARK(BM_ColourPickFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
