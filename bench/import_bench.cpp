// Importing a video clip as pages at the reference screen of 1080x2160, as a user brings in a
// phone clip (1080x1920, H.264, a dark figure moving over a light gradient):
//   BM_ClipScan    looking the clip over (its kind, its header, its pictures counted without
//                  decoding): what runs before the question;
//   BM_ClipImport  the import's thread from the answer to the last page: each picture decoded,
//                  fitted to the page and written as a stored page's files (two layers and the
//                  composite), one page at a time.
// Each runs on clips of 30 and 120 pictures, so that the cost per page and the memory show
// whether they grow with the clip: pages_per_s (items_per_second) and rss_growth_MB, the most the
// process's resident memory rose above where it stood before the case, sampled every 2 ms while
// it runs. Five repetitions with min / median / max. Run
// `build/bench/import_bench` and say the load (`uptime`) beside the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/temp_dir.h"
#include "import/importer.h"
#include "import/page_sequence.h"
#include "video/mp4_encoder.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using pomelu::importing::PagesImport;

constexpr int kPageW = 1080, kPageH = 2160;
constexpr int kClipW = 1080, kClipH = 1920;

double RssMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The most the resident memory rises above its level at the start while it lives.
class RssWatch {
 public:
  RssWatch()
      : base_(RssMb()), thread_([this] {
          while (!stop_.load()) {
            const double now = RssMb();
            double seen = most_.load();
            while (now > seen && !most_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  double Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::max(0.0, most_.load() - base_);
  }
  ~RssWatch() { Stop(); }

 private:
  const double base_;
  std::atomic<double> most_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A clip of `frames` pictures, made once per length and kept for the run.
const fs::path& Clip(int frames) {
  static engine::testing::TempDir dir;
  static std::map<int, fs::path> made;
  auto it = made.find(frames);
  if (it != made.end()) return it->second;
  const fs::path path = dir.path() / ("clip" + std::to_string(frames) + ".mp4");
  pomelu::video::Mp4Encoder enc;
  enc.Start(path.string(), kClipW, kClipH, 30, 1);
  std::vector<Color32> px(size_t(kClipW) * kClipH);
  for (int f = 0; f < frames; ++f) {
    const double cx = kClipW * (0.2 + 0.6 * f / std::max(1, frames - 1));
    const double cy = kClipH * (0.5 + 0.2 * std::sin(f * 0.3));
    for (int y = 0; y < kClipH; ++y)
      for (int x = 0; x < kClipW; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        const uint8_t g = uint8_t(180 + 60 * y / kClipH);
        px[size_t(y) * kClipW + x] =
            d < 160 ? Color32{40, 30, uint8_t(60 + f % 50), 255} : Color32{g, g, 235, 255};
      }
    enc.AddFrame(px.data());
  }
  enc.Finish();
  return made.emplace(frames, path).first->second;
}

void BM_ClipScan(benchmark::State& state) {
  const fs::path& clip = Clip(int(state.range(0)));
  RssWatch watch;
  for (auto _ : state) {
    pomelu::importing::SequenceScan scan = pomelu::importing::ScanSequence(clip);
    if (!scan.refusal.empty() || scan.pictures != size_t(state.range(0)))
      state.SkipWithError("the clip was not scanned whole");
    benchmark::DoNotOptimize(scan);
  }
  state.counters["rss_growth_MB"] = watch.Stop();
}
BENCHMARK(BM_ClipScan)->Arg(30)->Arg(120)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ClipImport(benchmark::State& state) {
  const int frames = int(state.range(0));
  const fs::path& clip = Clip(frames);
  const pomelu::importing::SequenceScan scan = pomelu::importing::ScanSequence(clip);
  // One import a repetition (Iterations(1)), into a fresh project folder made beforehand.
  engine::testing::TempDir root;
  PagesImport run;
  run.source = clip;
  run.scan = scan;
  run.root = root.path();
  run.project = "project";
  run.layer = 0, run.pageW = kPageW, run.pageH = kPageH;
  for (int i = 0; i < frames; ++i) {
    const std::string n = std::to_string(i);
    run.names.push_back({{"l0_" + n, "l1_" + n}, "p_" + n});
  }
  RssWatch watch;
  for (auto _ : state) {
    run.Run();
    if (run.made != size_t(frames)) state.SkipWithError("not every page was written");
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["pages_per_s"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rss_growth_MB"] = watch.Stop();
}
BENCHMARK(BM_ClipImport)
    ->Arg(30)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
