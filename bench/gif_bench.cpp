// GIF benchmarks at the reference screen of 1080x2160, on pages as a user draws them
// (drawing_frames.h: WavyPage, long wavy strokes of varied width; the argument is the strokes
// per page, 150 for a full drawing and 600 for the densest pages met in use):
//   BM_DecodeFourWorkers  pictures per second that the decode pipeline's four workers deliver
//                         from stored pages (and BM_DecodeOneThread, the same pages read one
//                         quarter after the other on one thread, for the ratio);
//   BM_DecodeExport/<fit> reading an exported GIF of full drawings back from its file, as the
//                         open window's row does (shown at 150x300: composed at that size) and
//                         at full size (fit 0), per file of kFrames frames, with the process's
//                         peak memory growth;
//   BM_GifExport/<n>      the export end to end as the app and `pomelu export` run it: stored
//                         pages through the decode pipeline (four workers, each putting its
//                         quarter on paper), the encoder's lanes each quantising and coding a
//                         page of their own beside the export's thread, and the file committed;
//                         ms_per_frame is wall time per page;
//   BM_Encode/<peer>/<n>  GIF encoding of the same pages, per frame, side by side: ours (its
//                         per-frame palette and LZW coder, all on the calling thread), Pillow
//                         (`Image.save(save_all=True)`, its median-cut palette per frame), ffmpeg
//                         `palettegen`/`paletteuse` with one palette per frame
//                         (`stats_mode=single`, `new=1`) and with one for the whole file, and
//                         ImageMagick `convert`; each with the file's size and the mean colour
//                         error of its frames against the pages (per channel, 0-255, after
//                         decoding the file with our decoder), over the whole frames and over the
//                         drawn pixels alone (`ink_error`).
// One thread against one: ours encodes on one thread, ffmpeg runs with `-threads 1
// -filter_threads 1`, Pillow and ImageMagick (`-limit thread 1`) on one. The peers' times include
// starting their program and reading the PNG frames (about 10 ms a frame at this size), ours
// starts from pixels in memory; BM_GifExport is ours from stored pages.
//
// The peers are Debian packages installed by hand for the measurement (`apt-get install
// python3-pil ffmpeg imagemagick`); the program never uses them, and a missing one is skipped
// with a message. Each case repeats five times and reports min / median / max: run
//   build/bench/gif_bench --benchmark_filter='Export|Encode'
// and say the load (`uptime`) beside the figures.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drawing_frames.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/png.h"
#include "engine/platform/process_memory.h"
#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"
#include "gif/gif_decoder.h"
#include "gif/gif_encoder.h"
#include "playback/decode_pipeline.h"
#include "playback/gif_export.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;

constexpr int kW = 1080, kH = 2160;
constexpr int kFrames = 8;
constexpr int kStoredPages = 24;
constexpr int kRepetitions = 5;

// The pages of one stroke count: stored as a project's pages are (on transparent paper),
// kStoredPages of them cycling through the frames, and the same pages on white paper as the
// export shows them, in memory and as PNG files for the peers.
struct Fixture {
  explicit Fixture(int strokes) {
    for (int i = 0; i < kFrames; ++i) {
      layers.push_back(pomelu::bench::WavyPage(i, kW, kH, strokes, false));
      frames.push_back(layers.back());
      pomelu::playback::FlattenOnPaper(frames.back());
      char name[32];
      std::snprintf(name, sizeof name, "f%03d.png", i);
      engine::WriteFileAtomic(dir.path() / name, engine::EncodePng(frames.back(), kW, kH));
    }
    folder = dir.path() / "File1";
    for (int i = 0; i < kStoredPages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%d.png", i);
      names.push_back(name);
      pomelu::WritePicture(folder, names.back(), layers[size_t(i % kFrames)]);
    }
  }
  engine::testing::TempDir dir;
  std::vector<std::vector<Color32>> frames, layers;
  fs::path folder;
  std::vector<std::string> names;
};

Fixture& F(int strokes) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[strokes];
  if (!f) f = std::make_unique<Fixture>(strokes);
  return *f;
}

// A case timed by hand once per repetition, at 150 strokes a page and (`dense`) 600, reported as
// min / median / max over the repetitions.
void Timed(benchmark::internal::Benchmark* b, bool dense) {
  b->Arg(150);
  if (dense) b->Arg(600);
  b->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}

void PerPage(benchmark::internal::Benchmark* b) {
  Timed(b, true);
}

// Our encoder over the fixture's frames into `out`, on the calling thread alone or with its
// lanes; the seconds spent in the encoder (the copy of each frame into the GifFrame is not timed:
// the export hands its pictures over without one).
double EncodeOurs(const Fixture& f, const fs::path& out, bool oneThread) {
  gif::GifEncoder enc;
  enc.SetDelay(100);
  enc.SetOneThread(oneThread);
  enc.Start(out.string());
  gif::GifFrame frame;
  frame.width = kW;
  frame.height = kH;
  double s = 0;
  for (const auto& px : f.frames) {
    frame.pixels = px;
    auto t0 = std::chrono::steady_clock::now();
    enc.AddFrameTaking(frame);
    s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  auto t0 = std::chrono::steady_clock::now();
  enc.Finish();
  return s + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DecodeFourWorkers(benchmark::State& state) {
  Fixture& f = F(600);
  pomelu::playback::DecodePipeline pipe;
  pipe.Start(f.folder, f.names, kW * kH);
  pomelu::playback::Picture p;
  for (auto _ : state) {
    if (!pipe.Take(p)) state.SkipWithError("the pipeline stopped");
    benchmark::DoNotOptimize(p.data());
    pipe.Recycle(std::move(p));
  }
  pipe.Stop();
  pipe.Join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_DecodeOneThread(benchmark::State& state) {
  Fixture& f = F(600);
  size_t i = 0;
  for (auto _ : state) {
    auto r = pomelu::ReadPicture(f.folder, f.names[i++ % f.names.size()], size_t(kW) * kH);
    benchmark::DoNotOptimize(r.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export of the drawings, written once with our encoder.
const fs::path& ExportedGif() {
  static const fs::path path = [] {
    Fixture& f = F(150);
    const fs::path out = f.dir.path() / "exported.gif";
    EncodeOurs(f, out, false);
    return out;
  }();
  return path;
}

void BM_DecodeExport(benchmark::State& state) {
  const fs::path& path = ExportedGif();
  const int fit = int(state.range(0));
  engine::ResetPeakResident();
  const uint64_t before = engine::ReadProcessMemory().residentBytes;
  size_t frames = 0;
  for (auto _ : state) {
    gif::GifDecoder d;
    d.fitWidth = fit / 2;
    d.fitHeight = fit;
    gif::GifImage image;
    if (d.DecodeFile(path, image)) state.SkipWithError("cannot read the export");
    frames = image.frames().size();
    benchmark::DoNotOptimize(image.m_Frames.data());
  }
  if (frames != size_t(kFrames)) state.SkipWithError("not every frame decoded");
  const uint64_t peak = engine::ReadProcessMemory().peakResidentBytes;
  state.counters["frames_per_s"] =
      benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_growth_MB"] = double(peak - std::min(peak, before)) / (1 << 20);
}
BENCHMARK(BM_DecodeExport)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Mean absolute difference per channel between the GIF's first `count` frames and `frames`
// (cycled), over all pixels and (`inkError`) over the pixels that are not plain paper; -1 when
// the file does not hold `count` frames at full size.
double MeanError(const fs::path& gif, const std::vector<std::vector<Color32>>& frames, size_t count,
                 size_t* bytesOut, double* inkError) {
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(gif, bytes, size_t{1} << 31)) return -1;
  *bytesOut = bytes.size();
  gif::GifImage image;
  gif::GifDecoder().DecodeImage(bytes, image);
  if (image.frames().size() != count) return -1;
  double sum = 0, inkSum = 0;
  size_t ink = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto& g = image.frames()[i];
    const auto& want = frames[i % frames.size()];
    if (g.width != kW || g.height != kH) return -1;
    for (size_t k = 0; k < want.size(); ++k) {
      const Color32 a = g.pixels[k], b = want[k];
      const double d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      sum += d;
      if (b.r != 255 || b.g != 255 || b.b != 255) inkSum += d, ++ink;
    }
  }
  *inkError = ink ? inkSum / (3.0 * double(ink)) : 0;
  return sum / (3.0 * double(count) * double(kW) * kH);
}

void Report(benchmark::State& state, const fs::path& gif, const Fixture& f, size_t count,
            double seconds) {
  size_t bytes = 0;
  double inkErr = 0;
  double err = MeanError(gif, f.frames, count, &bytes, &inkErr);
  state.counters["ink_error"] = inkErr;
  state.counters["ms_per_frame"] = 1000 * seconds / double(state.iterations()) / double(count);
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.counters["mean_error"] = err;
  if (err < 0) state.SkipWithError("the file does not hold every frame at full size");
}

void BM_GifExport(benchmark::State& state) {
  Fixture& f = F(int(state.range(0)));
  const fs::path out = f.dir.path() / "export.gif";
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    pomelu::playback::DecodePipeline pipe;
    pipe.Start(f.folder, f.names, kW * kH, true);  // as the export runs it: pages on paper
    pomelu::playback::EncodePages(pipe, kStoredPages, kW, kH, 100,
                                  pomelu::playback::ExportTargets{out.string(), {}, {}}, {});
    pipe.Join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  Report(state, out, f, kStoredPages, seconds);
}
BENCHMARK(BM_GifExport)->Apply(PerPage);

void BM_Encode_Ours(benchmark::State& state) {
  Fixture& f = F(int(state.range(0)));
  const fs::path out = f.dir.path() / "ours.gif";
  double seconds = 0;
  for (auto _ : state) {
    const double s = EncodeOurs(f, out, true);
    seconds += s;
    state.SetIterationTime(s);
  }
  Report(state, out, f, kFrames, seconds);
}
BENCHMARK(BM_Encode_Ours)->Apply(PerPage);

bool Has(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` once per iteration (in the frames' folder), timing it.
void RunPeer(benchmark::State& state, const std::string& probe, const std::string& missing,
             const std::string& command, const std::string& outName) {
  Fixture& f = F(int(state.range(0)));
  const fs::path out = f.dir.path() / outName;
  if (!Has(probe)) {
    state.SkipWithError(missing.c_str());
    for (auto _ : state) {
    }
    return;
  }
  double seconds = 0;
  const std::string cd = "cd '" + f.dir.path().string() + "' && ";
  for (auto _ : state) {
    fs::remove(out);
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system((cd + command + " >/dev/null 2>&1").c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError(("failed: " + command).c_str());
    seconds += s;
    state.SetIterationTime(s);
  }
  Report(state, out, f, kFrames, seconds);
}

// The peers, one thread each, all reading the PNG frames f000.png … of the fixture's folder.
struct Peer {
  const char* name;
  std::string probe, missing, command, out;
  bool denseToo;  // also at 600 strokes
};

std::vector<Peer> Peers() {
  // Debian's own interpreter, where python3-pil installs, and ImageMagick's own program, not a
  // stand-in of the same name (it answers -version with its name).
  const std::string python = "/usr/bin/python3", convert = "/usr/bin/convert";
  const std::string ffmpeg =
      "ffmpeg -y -threads 1 -filter_threads 1 -framerate 10 -i f%03d.png -vf ";
  const std::string noFfmpeg = "ffmpeg is not installed (apt-get install ffmpeg); skipped";
  return {
      {"BM_Encode_Pillow", python + " -c 'import PIL'",
       "Pillow is not installed (apt-get install python3-pil); skipped",
       python + " -c \"import glob; from PIL import Image; "
                "ims = [Image.open(p).convert('RGB') for p in sorted(glob.glob('f*.png'))]; "
                "ims[0].save('pil.gif', save_all=True, append_images=ims[1:], duration=100, "
                "loop=0)\"",
       "pil.gif", true},
      {"BM_Encode_FfmpegFramePalettes", "ffmpeg -version", noFfmpeg,
       ffmpeg + "'split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1' -loop 0 "
                "ffs.gif",
       "ffs.gif", true},
      {"BM_Encode_FfmpegOnePalette", "ffmpeg -version", noFfmpeg,
       ffmpeg + "'split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0 ff.gif", "ff.gif", true},
      {"BM_Encode_ImageMagick", convert + " -version | grep -q ImageMagick",
       "ImageMagick convert is not installed (apt-get install imagemagick); skipped",
       convert + " -limit thread 1 -delay 10 -loop 0 f*.png im.gif", "im.gif", false},
  };
}

void RegisterPeers() {
  for (const Peer& peer : Peers()) {
    auto* b = benchmark::RegisterBenchmark(peer.name, [peer](benchmark::State& state) {
      RunPeer(state, peer.probe, peer.missing, peer.command, peer.out);
    });
    // The slowest peer at the densest pages would take minutes: at full drawings only.
    Timed(b, peer.denseToo);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPeers();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
