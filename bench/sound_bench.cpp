// What the project's sound costs the frames, at 1080x2160 (the editor aims at 8.3 ms frames):
//
//   BM_StripScrollSound/S        a frame of a drag along the page strip (40 pages, their
//                                thumbnails made), back and forth, without a sound (S = 0) and
//                                with a ten-minute one (S = 1): the slots move, and with the
//                                sound each slot that comes to show another page draws that
//                                page's waveform band anew from the kept peaks
//   BM_StripSoundChange          the frames after the sound's offset changes while the strip is
//                                shown: the peaks of all pages are worked out on a thread of
//                                their own and every slot's band is drawn anew when they come
//   BM_PlayFrameSound/S          a frame of a play at 25 pictures a second, timed by the frame
//                                clock (S = 0) and by the sound's clock (S = 1: the sound device
//                                is the null one, which takes its samples in the frame)
//   BM_WaveformPeaks/P           working out the peaks of a ten-minute sound for P pages at
//                                100 ms a page (off the main thread; what a change of offset or
//                                of the page count costs before the band shows it)
//
// Counters: the frames' min / median / max in milliseconds over the run (frame_min_ms,
// frame_median_ms, frame_max_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_editor.h"
#include "sound/sound.h"
#include "ui/page_strip.h"
#include "ui/waveform_band.h"

namespace {

using namespace pomelu;
using namespace pomelu::bench;
using Clock = std::chrono::steady_clock;

// Ten minutes of a sound whose loudness rises and falls every few seconds.
std::shared_ptr<const sound::SoundClip> TenMinutes() {
  static std::shared_ptr<const sound::SoundClip> clip = [] {
    auto c = std::make_shared<sound::SoundClip>();
    const int64_t frames = int64_t(sound::kMaxSeconds) * sound::kRate;
    c->samples.resize(size_t(frames) * sound::kChannels);
    for (int64_t f = 0; f < frames; ++f) {
      const int amp = int((f / 4800) % 50) * 600;
      const int16_t v = int16_t(f % 2 ? amp : -amp);
      c->samples[size_t(2 * f)] = v;
      c->samples[size_t(2 * f + 1)] = v;
    }
    return c;
  }();
  return clip;
}

// Per-frame times, reported as min / median / max.
struct FrameTimes {
  std::vector<double> ms;
  template <class F>
  void Frame(engine::HeadlessDriver& d, F&& before) {
    const auto t0 = Clock::now();
    before();
    d.Frame();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  void Report(benchmark::State& state) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["frame_min_ms"] = ms.front();
    state.counters["frame_median_ms"] = ms[ms.size() / 2];
    state.counters["frame_max_ms"] = ms.back();
  }
};

// An editor of 40 pages with the strip shown and its thumbnails made; with a sound when asked.
std::unique_ptr<BenchEditor> StripEditor(bool withSound) {
  auto ed = std::make_unique<BenchEditor>();
  Painter& p = ed->painter();
  for (int i = 1; i < 40; ++i) {
    p.OnBtnInsertClick();
    ed->SettlePages();
  }
  if (withSound) {
    ed->ctx().sound.clip = TenMinutes();
    ++ed->ctx().sound.changes;
  }
  PageStrip& strip = *ed->driver->FindInterfaceObject("PageStrip")->GetComponent<PageStrip>();
  strip.SetEnabled(true);
  ed->driver->SetWaitForBackgroundWork(true);
  for (int i = 0; i < 6 * int(strip.slots.size()); ++i) ed->driver->Frame();
  ed->driver->SetWaitForBackgroundWork(false);
  return ed;
}

PageStrip& StripOf(BenchEditor& ed) {
  return *ed.driver->FindInterfaceObject("PageStrip")->GetComponent<PageStrip>();
}

void BM_StripScrollSound(benchmark::State& state) {
  auto ed = StripEditor(state.range(0) != 0);
  PageStrip& strip = StripOf(*ed);
  if (!strip.shown() || strip.bandShown != (state.range(0) != 0))
    state.SkipWithError("the strip is not as asked");
  // Back and forth over the first half of the pages, whose thumbnails are made: slots change
  // pages every few frames.
  const float step = strip.layout.slot / 3;
  FrameTimes t;
  int frame = 0;
  for (auto _ : state)
    t.Frame(*ed->driver, [&] { strip.DragBy((frame++ / 30) % 2 ? step : -step); });
  t.Report(state);
}

void BM_StripSoundChange(benchmark::State& state) {
  auto ed = StripEditor(true);
  Painter& p = ed->painter();
  FrameTimes t;
  int offset = 0;
  for (auto _ : state) {
    // The offset changes; the frames go on until the band shows the new peaks.
    const uint64_t version = StripOf(*ed).peaks.version();
    t.Frame(*ed->driver, [&] { p.SetSoundOffset(++offset % 3); });
    for (int i = 0; i < 2000 && StripOf(*ed).peaks.version() == version; ++i)
      t.Frame(*ed->driver, [] {});
    t.Frame(*ed->driver, [] {});
  }
  t.Report(state);
}

void BM_PlayFrameSound(benchmark::State& state) {
  BenchEditor ed;
  Painter& p = ed.painter();
  for (int i = 0; i < 3; ++i) {
    if (i) p.OnBtnInsertClick();
    ed.SettlePages();
    ed.DrawStrokes(ed.currentPage(), 0, 10);
    ed.driver->Frame();
  }
  if (state.range(0)) {
    ed.ctx().sound.clip = TenMinutes();
    ++ed.ctx().sound.changes;
  }
  auto& play = Inside(ed).playback;
  play.OnPlaySpeedChanged(1.0f);  // 25 pictures a second
  p.OnBtnPlayClick();
  // The save and the first pictures come beside the frames: up to 30 s of real time.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && play.picturesShown < 2) ed.driver->Frame();
  if (play.picturesShown < 2) state.SkipWithError("the play shows nothing");
  if (play.soundDrives() != (state.range(0) != 0)) state.SkipWithError("not timed as asked");
  FrameTimes t;
  for (auto _ : state) t.Frame(*ed.driver, [] {});
  t.Report(state);
  state.counters["pictures"] = play.picturesShown;
  p.OnBtnPlayClick();
  for (int i = 0; i < 3000 && play.busy(); ++i) ed.driver->Frame();
}

void BM_WaveformPeaks(benchmark::State& state) {
  const auto clip = TenMinutes();
  const int pages = int(state.range(0));
  for (auto _ : state) {
    auto peaks = sound::WaveformPeaks(*clip, 0, int64_t(pages) * 4800, pages * 135);
    benchmark::DoNotOptimize(peaks.data());
  }
}

BENCHMARK(BM_StripScrollSound)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripSoundChange)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayFrameSound)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformPeaks)->Arg(100)->Arg(6000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
