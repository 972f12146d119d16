// Page storage at the reference screen of 1080x2160:
//
//   BM_StoreDrawnPage/1  storing a page freshly drawn with 600 fat strokes (one a frame; a few
//                        iterations, since each draws its page anew), still
//                        live elements: the time of the call, which is what a frame feels (the
//                        program writes the files in the background); files_ms is the time until
//                        the files are in place (both layers and the composite written, fsync
//                        and commit included); /0 is page 0, which also writes the thumbnail
//   BM_LoadPage          reading such a page back from its files
//   BM_IdleStoreLivePage the frame in which a live page (60 more fat strokes each time, up to
//                        600) is stored in place after the user's pause (its layers copied, the
//                        write started; it stays live and editable): what the frame of that pause
//                        feels; files_ms as above
//
//   BM_PagesMadeWhileEditing/N  a user making N pages in a fresh editor: on each page long wavy
//                        strokes through touch input (presses, moves two points a frame with the
//                        pressure swelling and thinning, lifts), then the new-page button; every
//                        25 pages three turns back, a stroke there, and three turns forward. Per
//                        iteration (a fresh editor each): the peak resident memory from before the
//                        editor was made (peak_MB), the resident memory once the pages are stored
//                        and the editor has been left alone for 20 s (settled_MB; with where it
//                        is: the heap, big mappings, files), and what the stored pages add to the
//                        heap in use, per stored page, against the same editor with its first two
//                        pages drawn; min / median / max over the iterations, with the worst frame
//                        of the drawing and of the turns. How much of a live page's pictures is
//                        resident follows how much of it is drawn on, so settled_MB varies by a
//                        picture or two between iterations
//
// and, printed before the benchmarks run, the memory of an editor whose 300 drawn pages are
// stored, with peaks.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_editor.h"
#include "engine/platform/process_memory.h"
#include "engine/render/surface_pool.h"

namespace {

using namespace pomelu;
using pomelu::bench::BenchEditor;
using pomelu::bench::FrameCosts;
using pomelu::bench::ReportSpread;
using pomelu::bench::SettledMemorySpreads;

constexpr int kStrokesPerPage = 600;

// Each iteration draws a fresh page (not timed) at `index`: the page there is deleted and a new
// blank one takes its place, with the page buttons. Then the page is stored.
void BM_StoreDrawnPage(benchmark::State& state) {
  const int index = int(state.range(0));
  BenchEditor ed;
  Painter& p = ed.painter();
  if (index == 1) {
    p.OnBtnInsertClick();
    ed.SettlePages();
  }
  double filesMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // With one page, deleting it leaves a fresh page 0; otherwise the insert makes a fresh page
    // after the one that stays.
    p.OnBtnDeleteClick();
    ed.SettlePages();
    if (index == 1) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokesByHand(ed.page(index), 0, kStrokesPerPage);
    ed.driver->Frame(2);
    if (ed.ctx().cur_p != index || ed.page(index).isEmpty) state.SkipWithError("no fresh page");
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    Inside(p).store.MovePageToHardware(index);
    state.PauseTiming();
    Inside(p).store.FinishWrites();
    filesMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!ed.page(index).isEmpty) state.SkipWithError("the store failed");
    ed.driver->Frame();
    state.ResumeTiming();
  }
  if (state.iterations()) state.counters["files_ms"] = filesMs / double(state.iterations());
}
BENCHMARK(BM_StoreDrawnPage)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

void BM_LoadPage(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  ed.DrawStrokes(ed.currentPage(), 0, kStrokesPerPage);
  ed.driver->Frame();
  Inside(p).store.MovePageToHardware(0);
  Inside(p).store.FinishWrites();  // read back from its files, not from the write under way
  ed.driver->Frame();
  for (auto _ : state) {
    Inside(p).store.LoadPage(0);
    state.PauseTiming();
    Inside(p).store.MovePageToHardware(0);  // unchanged: the pixels go, nothing is written
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleStoreLivePage(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  double filesMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ed.DrawStrokesByHand(ed.currentPage(), 0, kStrokesPerPage / 10);
    ed.driver->Frame(2);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const bool started = Inside(p).store.CheckpointPage(ed.ctx().cur_p);
    state.PauseTiming();
    if (!started) state.SkipWithError("nothing was stored");
    Inside(p).store.FinishWrites();
    filesMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                   .count();
    if (ed.currentPage().isEmpty) state.SkipWithError("the page left the scene");
    state.ResumeTiming();
  }
  if (state.iterations()) state.counters["files_ms"] = filesMs / double(state.iterations());
}
BENCHMARK(BM_IdleStoreLivePage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// What a fresh program holds: the memory an earlier iteration let go is back with the system.
void ForgetEarlierIterations() {
  for (size_t i = 0; i < engine::surface_pool::kQuietFramesBeforeRelease; ++i)
    engine::surface_pool::FrameEnded();
  engine::surface_pool::WaitIdle();
  malloc_trim(0);
}

// The editor's memory once its pages are written and it has been left alone for 20 s (the live
// pages' store after 10 s without a touch included), long enough to give back what no frame
// needs: frames as in a window, each after the background work so far.
engine::ProcessMemory SettledMemory(BenchEditor& ed) {
  Inside(ed).store.FinishWrites();
  for (int i = 0; i < 2000; ++i) {
    ed.driver->WaitForBackgroundWork();
    ed.driver->Frame();
  }
  ed.driver->WaitForBackgroundWork();
  engine::surface_pool::WaitIdle();
  return engine::ReadProcessMemory();
}

// A long wavy stroke as a finger draws it, from `at`: pressed, 30 frames of two moves each (about
// 700 pixels along a swaying line, the pressure swelling and thinning), lifted.
void WavyStrokeByTouch(BenchEditor& ed, FrameCosts& costs, std::mt19937& rng) {
  engine::HeadlessDriver& d = *ed.driver;
  std::uniform_real_distribution<float> u(0, 1);
  engine::Vec2 at{100 + 880 * u(rng), 450 + 1300 * u(rng)};
  float heading = 6.2831853f * u(rng);
  const float wave = 0.15f + 0.2f * u(rng), phase = 6.2831853f * u(rng);
  constexpr int kFrames = 30;
  costs.Frame(d, [&] { d.Down(0, at, 0.4f); });
  for (int i = 1; i <= kFrames; ++i)
    costs.Frame(d, [&] {
      for (int m = 0; m < 2; ++m) {
        heading += wave * std::sin(float(2 * i + m) * 0.3f + phase);
        at.x = std::clamp(at.x + 12 * std::cos(heading), 60.0f, 1020.0f);
        at.y = std::clamp(at.y + 12 * std::sin(heading), 400.0f, 1800.0f);
        d.Move(0, at, 0.35f + 0.6f * std::sin(3.1415926f * float(i) / kFrames));
      }
    });
  costs.Frame(d, [&] { d.Up(0); });
}

void BM_PagesMadeWhileEditing(benchmark::State& state) {
  const int pages = int(state.range(0));
  constexpr int kStrokes = 6;  // a page's strokes
  std::vector<double> peak, settled, heapPerPage, drawWorst, turnWorst;
  SettledMemorySpreads where;
  std::mt19937 rng(23);
  for (auto _ : state) {
    ForgetEarlierIterations();
    engine::ResetPeakResident();
    FrameCosts drawing, turns;
    size_t heapTwoPages = 0;
    {
      BenchEditor ed;
      Painter& p = ed.painter();
      for (int i = 0; i < pages; ++i) {
        if (i > 0) ed.ClickAndSettle(drawing, [&] { p.OnBtnInsertClick(); });
        for (int k = 0; k < kStrokes; ++k) WavyStrokeByTouch(ed, drawing, rng);
        if (i % 25 == 24) {
          for (int t = 0; t < 3; ++t) ed.ClickAndSettle(turns, [&] { p.OnBtnPreviousClick(); });
          WavyStrokeByTouch(ed, drawing, rng);
          for (int t = 0; t < 3; ++t) ed.ClickAndSettle(turns, [&] { p.OnBtnNextClick(); });
        }
        if (i == 1) {
          SettledMemory(ed);
          heapTwoPages = mallinfo2().uordblks;
        }
      }
      const engine::ProcessMemory all = SettledMemory(ed);
      const double stored = double(std::max(1, pages - 2));
      peak.push_back(all.peakResidentBytes / 1048576.0);
      settled.push_back(all.residentBytes / 1048576.0);
      heapPerPage.push_back((double(mallinfo2().uordblks) - double(heapTwoPages)) / stored / 1024);
      if (ed.ctx().PageList.size() != size_t(pages)) state.SkipWithError("pages lost");
      where.Add(engine::ReadMemoryBreakdown());
    }
    drawWorst.push_back(drawing.worst());
    turnWorst.push_back(turns.worst());
  }
  ReportSpread(state, "peak_MB", peak);
  ReportSpread(state, "settled_MB", settled);
  ReportSpread(state, "heap_KB_per_stored_page", heapPerPage);
  ReportSpread(state, "drawing_worst_frame_ms", drawWorst);
  ReportSpread(state, "turn_worst_frame_ms", turnWorst);
  where.Report(state);
}
BENCHMARK(BM_PagesMadeWhileEditing)
    ->Arg(500)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

double MB(uint64_t bytes) {
  return bytes / 1048576.0;
}

// An editor that grows to 300 pages, each drawn on (both layers) with the page buttons, so
// that the page window stores every page but the last two. Its memory is compared with the same
// editor when it had only two pages (both live, drawn on and reloaded the same way). Peaks count
// from the start of the editor.
void ReportMemoryOf300StoredPages() {
  malloc_trim(0);  // as a freshly started program, which holds no freed memory yet
  engine::ResetPeakResident();
  const engine::ProcessMemory start = engine::ReadProcessMemory();
  BenchEditor ed;
  Painter& p = ed.painter();
  const engine::ProcessMemory fresh = engine::ReadProcessMemory();
  engine::ProcessMemory twoPages;
  // The heap in use (what the program holds, not what malloc keeps free for later).
  size_t heapTwoPages = 0;
  for (int i = 0; i < 300; ++i) {
    if (i > 0) {
      p.OnBtnInsertClick();
      ed.SettlePages();
    }
    ed.DrawStrokes(ed.currentPage(), 0, 20);
    ed.DrawStrokes(ed.currentPage(), 1, 20);
    ed.driver->Frame();
    if (i == 1 || i == 299) {
      // Back and forth, so that the live pages hold pictures read from their files.
      p.OnBtnPreviousClick();
      ed.SettlePages();
      p.OnBtnNextClick();
      ed.SettlePages();
    }
    // Both figures with no page write under way, which holds the pictures it writes.
    if (i == 1) {
      Inside(p).store.FinishWrites();
      twoPages = engine::ReadProcessMemory();
      heapTwoPages = mallinfo2().uordblks;
    }
  }
  int live = 0;
  for (auto& page : ed.ctx().PageList) live += !page->isEmpty;
  Inside(p).store.FinishWrites();
  const engine::ProcessMemory all = engine::ReadProcessMemory();
  std::printf(
      "memory (VmRSS, VmHWM peak): before the editor %.1f MB; fresh editor %.1f MB; with 2 live "
      "pages %.1f MB, peak %.1f MB; with 300 pages (%d live, %zu stored) %.1f MB, peak %.1f MB: "
      "%+.1f MB resident for the stored pages; %d kept pictures of layers\n",
      MB(start.residentBytes), MB(fresh.residentBytes), MB(twoPages.residentBytes),
      MB(twoPages.peakResidentBytes), live, ed.ctx().PageList.size() - live, MB(all.residentBytes),
      MB(all.peakResidentBytes), MB(all.residentBytes) - MB(twoPages.residentBytes),
      ed.engine->render().keptGroupPictures());
  const size_t stored = ed.ctx().PageList.size() - size_t(live);
  const double heapPerPage =
      (double(mallinfo2().uordblks) - double(heapTwoPages)) / double(std::max<size_t>(1, stored));
  std::printf("heap in use for the stored pages: %.1f KB a stored page (%zu stored)\n",
              heapPerPage / 1024.0, stored);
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
