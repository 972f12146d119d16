// What the number of pages costs, at 1080x2160: a project of 10 pages against one of 10,000.
//
//   BM_IdleFrameWithPages/N      a frame with nothing to do
//   BM_PageTurnWithPages/N       the previous-page click and the frames until the page window is
//                                done, then the same for the next-page click
//   BM_IdleFrameWithStrip/N      a frame with nothing to do while the page strip is shown (its
//                                thumbnails in view made beforehand); against BM_IdleFrameWithPages
//   BM_StripScrollFrame/N        a frame of a drag along the strip over pages whose thumbnails
//                                are made (the slots move and are drawn anew)
//   BM_OpenProject/N             opening the project again: the worst frame from the tap to the
//                                frame that shows it and the frames that let go of the project
//                                it replaced, min / median / max over the iterations
//   BM_StripCarryFrame/N         carrying a page along the strip as a finger does: a long press
//                                on a thumbnail, the carry to the left end, held there while the
//                                row scrolls over pages not seen before (their thumbnails are
//                                made from the files, one a frame), a step back and the drop; the
//                                frames of the carry (carry_) and of the drop up to the page
//                                window's end and the thumbnails made anew (drop_), each with
//                                its worst frame (the page carried is neither the current page
//                                nor the one behind); the move is then undone, uncounted, so
//                                every iteration starts alike
//   BM_PageThumbnail/N           making one thumbnail: of the live current page from its views
//                                (what a finished stroke costs while the strip is shown), and of
//                                a stored page from its files (what scrolling to a new page costs)
//   BM_OpenedProjectMemory/N     a fresh editor opening the project, each iteration: the peak,
//                                the resident memory at the end of the opening and once the
//                                editor has been left alone, and the opening's worst frame,
//                                min / median / max (see the benchmark)
//
// Counters: resident memory with the project open (resident_MB), its peak from before the
// editor was made until then (peak_MB, getrusage's maximum resident set), what was resident
// before (before_MB), where it is at the end of the benchmark (heap_MB with what the heap says it
// uses and holds free, big_maps_MB for mappings of 4 MB and more such as pictures, files_MB for
// the program and its libraries), and the worst frame of the first opening (open_worst_frame_ms).
//
// How the project is made: one page is drawn with 30 fat strokes on each layer and stored by the
// editor itself; the other pages are that page's files linked under new picture names (copied
// where links cannot be made), a table naming them all is written, and the project is opened
// with LoadSaveFile as the open window does. Storing 10,000 pages through the editor would take
// minutes, since every store renders and deflates three full-screen pictures; opened this way,
// every page holds the same drawing, and the stored pages are as the editor keeps them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_editor.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/process_memory.h"
#include "engine/render/surface_pool.h"
#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"
#include "format/project_table.h"
#include "ui/page_strip.h"

namespace {

// The heap settings the program makes at start-up.
const int kHeapSettings = (engine::LimitHeapPools(), 0);

using namespace pomelu;
namespace fs = std::filesystem;
using pomelu::bench::BenchEditor;
using pomelu::bench::FrameCosts;
using pomelu::bench::ReportSpread;
using pomelu::bench::SettledMemorySpreads;

void LinkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Makes the project of `pages` pages in the storage root of `ed` (see the top of the file) and
// returns its name.
std::string WriteProject(BenchEditor& ed, int pages) {
  Painter& p = ed.painter();
  // The drawn page, stored by the editor.
  PageObj& drawn = ed.currentPage();
  ed.DrawStrokes(drawn, 0, 30);
  ed.DrawStrokes(drawn, 1, 30);
  ed.driver->Frame();
  Inside(p).store.MovePageToHardware(0);
  Inside(p).store.FinishWrites();  // its files are copied below
  ed.driver->Frame();
  const fs::path from = Inside(p).store.ProjectFolder();
  std::vector<std::string> names = {drawn.picName};
  for (auto& layer : drawn.layers) names.push_back(layer.picName);

  // The project of `pages` pages: page i's pictures are named p<i>.png, l<i>a.png, l<i>b.png.
  const std::string name = "Pages" + std::to_string(pages);
  const fs::path to = fs::path(Inside(p).ctx.gameInfo->storeRootFile) / name;
  fs::create_directories(to);
  ProjectTable table;
  table.layerCount = PageObj::kLayerCount;
  for (int i = 0; i < pages; ++i) {
    const std::string n = std::to_string(i);
    PageRecord rec{"p" + n + ".png", {"l" + n + "a.png", "l" + n + "b.png"}};
    const std::string* target[] = {&rec.picName, &rec.layerPicNames[0], &rec.layerPicNames[1]};
    for (int k = 0; k < 3; ++k)
      for (int q = 0; q < kQuarterCount; ++q)
        LinkOrCopy(from / QuarterFileName(names[k], q), to / QuarterFileName(*target[k], q));
    table.pages.push_back(std::move(rec));
  }
  LinkOrCopy(from / (Inside(p).ctx.projectFileName + "_thumbnail.png"),
             to / (name + "_thumbnail.png"));
  if (engine::WriteFileAtomic(to / kProjectTableFileName, WriteProjectTable(table)))
    throw std::runtime_error("cannot write the table");
  return name;
}

// Opens the project `name` in `ed` as the open window does, each frame until it is open (the
// pages listed and the page window done) counted into `costs`; true once it is.
bool OpenInEditor(BenchEditor& ed, const std::string& name, int pages, FrameCosts& costs) {
  Painter& p = ed.painter();
  auto open = [&] {
    return ed.ctx().PageList.size() == size_t(pages) && ed.ctx().cur_p == pages - 1 &&
           ed.PagesSettled();
  };
  costs.Frame(*ed.driver, [&] { p.LoadSaveFile(name, 0, 0, GameInfo::_saveFileReleaseNum); });
  // The work that made the project is work no save has kept: given up, as the user would, when
  // the editor asks.
  if (ed.engine->scene().Find("msg_box_ex(Clone)"))
    costs.Frame(*ed.driver, [&] { ed.driver->Tap("msg_box_ex(Clone)/Btn_Discard"); });
  // The folder is read on a thread meanwhile: frames for up to a minute.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The frames that let go of the project opened in place of count too.
  while (std::chrono::steady_clock::now() < until &&
         (Inside(p).io.opening() || Inside(p).io.lettingGo() || !open()))
    costs.Frame(*ed.driver);
  ed.driver->Frame(2);
  return open();
}

struct OpenedProject {
  explicit OpenedProject(int pages) : pages(pages) {
    malloc_trim(0);  // as a freshly started program, which holds no freed memory yet
    engine::ResetPeakResident();
    before = engine::ReadProcessMemory();
    ed = std::make_unique<BenchEditor>();
    const std::string name = WriteProject(*ed, pages);
    Open(name, openCosts);
    opened = engine::ReadProcessMemory();
    projectName = name;
  }

  // Opens the project as the open window does, each frame until it is open (the pages listed
  // and the page window done) counted into `costs`.
  void Open(const std::string& name, FrameCosts& costs) { OpenInEditor(*ed, name, pages, costs); }

  bool ok() const {
    return ed->ctx().PageList.size() == size_t(pages) && ed->ctx().cur_p == pages - 1 &&
           ed->PagesSettled();
  }
  void Report(benchmark::State& state) const {
    state.counters["before_MB"] = before.residentBytes / 1048576.0;
    state.counters["resident_MB"] = opened.residentBytes / 1048576.0;
    state.counters["peak_MB"] = opened.peakResidentBytes / 1048576.0;
    // The process's own peak as the kernel keeps it (never reset: the whole run so far).
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    state.counters["maxrss_MB"] = double(use.ru_maxrss) / 1024.0;
    // Where the resident memory is now.
    const engine::MemoryBreakdown m = engine::ReadMemoryBreakdown();
    state.counters["heap_MB"] = m.heapBytes / 1048576.0;
    state.counters["heap_in_use_MB"] = m.heapInUse / 1048576.0;
    state.counters["heap_free_MB"] = m.heapFree / 1048576.0;
    state.counters["big_maps_MB"] = m.bigAnonBytes / 1048576.0;
    state.counters["big_maps"] = double(m.bigAnonMappings);
    state.counters["small_maps_MB"] = m.smallAnonBytes / 1048576.0;
    state.counters["files_MB"] = m.fileBytes / 1048576.0;
    state.counters["open_worst_frame_ms"] = openCosts.worst();
    state.counters["open_frames"] = openCosts.frames();
  }

  int pages;
  std::string projectName;
  FrameCosts openCosts;  // the first opening's frames
  engine::ProcessMemory before, opened;
  std::unique_ptr<BenchEditor> ed;
};

// One project at a time, kept for the benchmarks that use the same page count.
std::unique_ptr<OpenedProject> project;
OpenedProject& ProjectOf(int pages) {
  if (!project || project->pages != pages) {
    project.reset();
    project = std::make_unique<OpenedProject>(pages);
  }
  return *project;
}

void BM_IdleFrameWithPages(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  for (auto _ : state) pr.ed->driver->Frame();
  pr.Report(state);
}

void BM_PageTurnWithPages(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  Painter& p = pr.ed->painter();
  FrameCosts costs;
  for (auto _ : state) {
    pr.ed->ClickAndSettle(costs, [&] { p.OnBtnPreviousClick(); });
    pr.ed->ClickAndSettle(costs, [&] { p.OnBtnNextClick(); });
  }
  if (!pr.ok()) state.SkipWithError("the pages did not come back");
  costs.Report(state);
  pr.Report(state);
}

// The strip of the editor, shown, with the thumbnails in view made.
PageStrip& ShownStrip(OpenedProject& pr) {
  engine::SceneObject* o = pr.ed->driver->FindInterfaceObject("PageStrip");
  PageStrip& strip = *o->GetComponent<PageStrip>();
  strip.SetEnabled(true);
  for (int i = 0; i < 3 * int(strip.slots.size()); ++i) pr.ed->driver->Frame();
  return strip;
}

void HideStrip(OpenedProject& pr, PageStrip& strip) {
  strip.SetEnabled(false);
  pr.ed->driver->Frame(2);
}

void BM_IdleFrameWithStrip(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  PageStrip& strip = ShownStrip(pr);
  if (!strip.shown()) state.SkipWithError("the strip is not shown");
  for (auto _ : state) pr.ed->driver->Frame();
  state.counters["slots"] = double(strip.slots.size());
  state.counters["thumbnails"] = double(Inside(*pr.ed).thumbnails.size());
  HideStrip(pr, strip);
}

void BM_StripScrollFrame(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  PageStrip& strip = ShownStrip(pr);
  // Back and forth over the pages first shown, whose thumbnails are made.
  const float span = strip.layout.view / 2;
  int frame = 0;
  for (auto _ : state) {
    strip.DragBy((frame++ / 20) % 2 ? -span / 20 : span / 20);
    pr.ed->driver->Frame();
  }
  HideStrip(pr, strip);
}

void BM_StripCarryFrame(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  PageStrip& strip = ShownStrip(pr);
  engine::HeadlessDriver& d = *pr.ed->driver;
  Painter& p = pr.ed->painter();
  const engine::Box bar = strip.bar->GetComponent<engine::RectTransform>()->ScreenBox();
  const float y = float(bar.y0 + bar.y1) / 2;
  auto at = [&](float x) { return engine::Vec2{float(bar.x0) + x, y}; };
  const int hold = int(PageStrip::kHoldSeconds / 0.01) + 2;
  FrameCosts carry, drop;
  for (auto _ : state) {
    const PageStripLayout& l = strip.layout;
    // The third thumbnail from the right end: neither the current (last) page nor the one behind
    // it, so the drop moves pages without loading one. A drop that changes the page behind loads
    // that page as a page turn does (BM_PageTurnWithPages).
    const float from = l.view - 2.5f * l.slot;
    carry.Frame(d, [&] { d.Down(0, at(from)); });
    for (int i = 0; i < hold; ++i) carry.Frame(d);
    if (!strip.carry.lifted) state.SkipWithError("the page was not lifted");
    // Along to the left end in 30 frames, held there for 80 (the row scrolls on), back a place.
    const float to = 0.2f * l.slot;
    for (int i = 1; i <= 30; ++i)
      carry.Frame(d, [&] { d.Move(0, at(from + (to - from) * i / 30)); });
    for (int i = 0; i < 80; ++i) carry.Frame(d);
    for (int i = 1; i <= 10; ++i)
      carry.Frame(d, [&] { d.Move(0, at(to + 1.3f * l.slot * i / 10)); });
    const size_t undoBefore = Inside(p).ctx.PageList.size();
    drop.Frame(d, [&] { d.Up(0); });
    pr.ed->FramesUntilPagesSettled(drop);
    // The frames after it, while the thumbnails of the pages whose places changed are made anew.
    for (int i = 0; i < 2 * int(strip.slots.size()); ++i) drop.Frame(d);
    state.PauseTiming();
    p.OnBtnUndoClick();
    pr.ed->SettlePages();
    for (int i = 0; i < 3 * int(strip.slots.size()); ++i) d.Frame();
    if (Inside(p).ctx.PageList.size() != undoBefore) state.SkipWithError("pages lost");
    state.ResumeTiming();
  }
  carry.Report(state, "carry_");
  drop.Report(state, "drop_");
  HideStrip(pr, strip);
}

void BM_PageThumbnail(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  Painter& p = pr.ed->painter();
  const int live = Inside(p).ctx.cur_p, stored = 0;
  if (Inside(p).ctx.PageList[stored]->container()) state.SkipWithError("page 0 is live");
  FrameCosts fromViews, fromFiles;
  for (auto _ : state) {
    fromViews.Frame(*pr.ed->driver, [&] {
      Inside(p).thumbnails.Forget(live);
      Inside(p).thumbnails.Make(live);
    });
    fromFiles.Frame(*pr.ed->driver, [&] {
      Inside(p).thumbnails.Forget(stored);
      Inside(p).thumbnails.Make(stored);
    });
  }
  fromViews.Report(state, "views_");
  fromFiles.Report(state, "files_");
}

// Opening the project again, as the open window does: each iteration opens it and counts the
// worst frame of the opening, from the tap to the frame that shows it (min / median / max over
// the iterations), and the frames it took.
void BM_OpenProject(benchmark::State& state) {
  OpenedProject& pr = ProjectOf(int(state.range(0)));
  if (!pr.ok()) state.SkipWithError("the project did not open");
  std::vector<double> worst;
  double frames = 0;
  for (auto _ : state) {
    FrameCosts costs;
    pr.Open(pr.projectName, costs);
    worst.push_back(costs.worst());
    frames += costs.frames();
  }
  if (!pr.ok()) state.SkipWithError("the project did not open again");
  std::sort(worst.begin(), worst.end());
  if (!worst.empty()) {
    state.counters["worst_frame_min_ms"] = worst.front();
    state.counters["worst_frame_median_ms"] = worst[worst.size() / 2];
    state.counters["worst_frame_max_ms"] = worst.back();
    state.counters["frames"] = frames / double(worst.size());
  }
  pr.Report(state);
}

// The memory of opening the project: each iteration starts a fresh editor in the root that
// holds the project (made once, by an editor that is gone before the first iteration) and opens
// it. Counters, min / median / max over the iterations: the peak resident memory from before the
// editor was made to the end of the opening (peak_MB), the resident memory right after it
// (opened_MB) and once the editor has been left alone for 20 s (settled_MB: the live pages'
// store after 10 s without a touch and the memory given back after quiet frames included),
// where the settled memory is (the heap with what it holds free, big mappings, files), and the
// opening's worst frame. It runs after the benchmarks above, in the same process: what their
// worker threads left in their heaps (the strip's thumbnails, read on a thread) counts, as it
// does in a program that showed the strip before an opening.
void BM_OpenedProjectMemory(benchmark::State& state) {
  const int pages = int(state.range(0));
  project.reset();  // the other benchmarks' editor and its memory go first
  static engine::testing::TempDir root{"pomelu-bench-"};
  static std::string name;
  if (name.empty()) {
    BenchEditor maker(root.path().string());
    name = WriteProject(maker, pages);
  }
  std::vector<double> peak, opened, settled, worst;
  SettledMemorySpreads where;
  for (auto _ : state) {
    // What a fresh program holds: the memory an earlier iteration let go is back with the system.
    for (size_t i = 0; i < engine::surface_pool::kQuietFramesBeforeRelease; ++i)
      engine::surface_pool::FrameEnded();
    engine::surface_pool::WaitIdle();
    malloc_trim(0);
    engine::ResetPeakResident();
    BenchEditor ed(root.path().string());
    FrameCosts costs;
    if (!OpenInEditor(ed, name, pages, costs)) state.SkipWithError("the project did not open");
    const engine::ProcessMemory atOpen = engine::ReadProcessMemory();
    for (int i = 0; i < 2000; ++i) {
      ed.driver->WaitForBackgroundWork();
      ed.driver->Frame();
    }
    ed.driver->WaitForBackgroundWork();
    engine::surface_pool::WaitIdle();
    const engine::ProcessMemory later = engine::ReadProcessMemory();
    where.Add(engine::ReadMemoryBreakdown());
    peak.push_back(atOpen.peakResidentBytes / 1048576.0);
    opened.push_back(atOpen.residentBytes / 1048576.0);
    settled.push_back(later.residentBytes / 1048576.0);
    worst.push_back(costs.worst());
  }
  ReportSpread(state, "peak_MB", peak);
  ReportSpread(state, "opened_MB", opened);
  ReportSpread(state, "settled_MB", settled);
  where.Report(state);
  ReportSpread(state, "open_worst_frame_ms", worst);
}

// Both benchmarks of one page count run before the other count's project is made.
BENCHMARK(BM_OpenProject)->Arg(10)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameWithPages)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameWithStrip)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripScrollFrame)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripCarryFrame)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageThumbnail)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTurnWithPages)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenProject)->Arg(10000)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameWithPages)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameWithStrip)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripScrollFrame)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripCarryFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageTurnWithPages)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Last: the project of the benchmarks above is gone by then.
BENCHMARK(BM_OpenedProjectMemory)
    ->Arg(10000)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
