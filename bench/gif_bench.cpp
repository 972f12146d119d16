// GIF benchmarks at the reference screen of 1080x2160:
//   BM_DecodeFourWorkers  pictures per second that the decode pipeline's four workers deliver
//                         from stored pages (and BM_DecodeOneThread, the same pages read one
//                         quarter after the other on one thread, for the ratio);
//   BM_DecodeExport/<fit> reading an exported GIF of the drawings back from its file, as the open
//                         window's row does (shown at 150x300: composed at that size) and at
//                         full size (fit 0), per file of kFrames frames, with the process's peak
//                         memory growth;
//   BM_Encode/<peer>      GIF encoding of the same antialiased drawings, per frame, side by side:
//                         ours (NeuQuant at quality 100, giflib's LZW), ImageMagick `convert`,
//                         ffmpeg `palettegen`/`paletteuse` and `gifsicle`, each with the file's
//                         size and the mean colour error of its frames against the drawings
//                         (per channel, 0-255, after decoding the file with our decoder), over
//                         the whole frames and over the drawn pixels alone (`ink_error`).
// The peers' times include starting their program and reading the PNG frames.
// The peers are Debian packages installed by hand for the measurement (imagemagick, ffmpeg,
// gifsicle); the program never uses them, and a missing one is skipped with a message. Peers
// read the frames from PNG files written beforehand; gifsicle reads GIF only, so it is given
// per-frame GIFs made by ImageMagick beforehand and its figure is the time of its own colour
// reduction and optimisation (`-O3 --colors 256`) on top of that quantisation.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

namespace {

namespace fs = std::filesystem;
using engine::Color32;

constexpr int kW = 1080, kH = 2160;
constexpr int kFrames = 8;
constexpr int kStoredPages = 24;

std::vector<Color32> Drawing(int frame) {
  return pomelu::bench::DrawingFrame(frame, kW, kH);
}

struct Fixture {
  Fixture() {
    for (int i = 0; i < kFrames; ++i) {
      frames.push_back(Drawing(i));
      char name[32];
      std::snprintf(name, sizeof name, "f%03d.png", i);
      engine::WriteFileAtomic(dir.path() / name, engine::EncodePng(frames.back(), kW, kH));
    }
    folder = dir.path() / "File1";
    for (int i = 0; i < kStoredPages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%d.png", i);
      names.push_back(name);
      pomelu::WritePicture(folder, names.back(), frames[size_t(i % kFrames)]);
    }
  }
  engine::testing::TempDir dir;
  std::vector<std::vector<Color32>> frames;
  fs::path folder;
  std::vector<std::string> names;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_DecodeFourWorkers(benchmark::State& state) {
  Fixture& f = F();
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
  Fixture& f = F();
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
    Fixture& f = F();
    const fs::path out = f.dir.path() / "exported.gif";
    gif::GifEncoder enc;
    enc.SetDelay(100);
    enc.Start(out.string());
    gif::GifFrame frame;
    frame.width = kW;
    frame.height = kH;
    for (const auto& px : f.frames) {
      frame.pixels = px;
      enc.AddFrame(&frame);
    }
    enc.Finish();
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

// Mean absolute difference per channel between the GIF's frames and the drawings, over all
// pixels and (`inkError`) over the pixels that are not plain paper; -1 when the file does not
// hold every frame at full size.
double MeanError(const fs::path& gif, size_t* bytesOut, double* inkError) {
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(gif, bytes, size_t{1} << 31)) return -1;
  *bytesOut = bytes.size();
  gif::GifImage image;
  gif::GifDecoder().DecodeImage(bytes, image);
  const auto& frames = F().frames;
  if (image.frames().size() != frames.size()) return -1;
  double sum = 0, inkSum = 0;
  size_t ink = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& g = image.frames()[i];
    if (g.width != kW || g.height != kH) return -1;
    for (size_t k = 0; k < frames[i].size(); ++k) {
      const Color32 a = g.pixels[k], b = frames[i][k];
      const double d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      sum += d;
      if (b.r != 255 || b.g != 255 || b.b != 255) inkSum += d, ++ink;
    }
  }
  *inkError = ink ? inkSum / (3.0 * double(ink)) : 0;
  return sum / (3.0 * double(frames.size()) * double(kW) * kH);
}

void Report(benchmark::State& state, const fs::path& gif, double seconds) {
  size_t bytes = 0;
  double inkErr = 0;
  double err = MeanError(gif, &bytes, &inkErr);
  state.counters["ink_error"] = inkErr;
  state.counters["ms_per_frame"] = 1000 * seconds / double(state.iterations()) / kFrames;
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.counters["mean_error"] = err;
  if (err < 0) state.SkipWithError("the file does not hold every frame at full size");
}

void BM_Encode_Ours(benchmark::State& state) {
  Fixture& f = F();
  const fs::path out = f.dir.path() / "ours.gif";
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gif::GifEncoder enc;
    enc.SetDelay(100);
    enc.Start(out.string());
    gif::GifFrame frame;
    frame.width = kW;
    frame.height = kH;
    for (const auto& px : f.frames) {
      frame.pixels = px;  // the copy is the export's hand-over; small beside the encoding
      enc.AddFrame(&frame);
    }
    enc.Finish();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  Report(state, out, seconds);
}
BENCHMARK(BM_Encode_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

bool Has(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` once per iteration (in the frames' folder), timing it.
void RunPeer(benchmark::State& state, const std::string& probe, const std::string& missing,
             const std::string& command, const fs::path& out) {
  if (!Has(probe)) {
    state.SkipWithError(missing.c_str());
    for (auto _ : state) {
    }
    return;
  }
  double seconds = 0;
  const std::string cd = "cd '" + F().dir.path().string() + "' && ";
  for (auto _ : state) {
    fs::remove(out);
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system((cd + command + " >/dev/null 2>&1").c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError(("failed: " + command).c_str());
    seconds += s;
    state.SetIterationTime(s);
  }
  Report(state, out, seconds);
}

// ImageMagick's own program, not a stand-in of the same name: it answers -version with its name.
const char* kConvert = "/usr/bin/convert";

void BM_Encode_ImageMagick(benchmark::State& state) {
  RunPeer(state, std::string(kConvert) + " -version | grep -q ImageMagick",
          "ImageMagick convert is not installed (apt-get install imagemagick); skipped",
          std::string(kConvert) + " -delay 10 -loop 0 f*.png im.gif", F().dir.path() / "im.gif");
}
BENCHMARK(BM_Encode_ImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Encode_FfmpegPalette(benchmark::State& state) {
  RunPeer(state, "ffmpeg -version", "ffmpeg is not installed (apt-get install ffmpeg); skipped",
          "ffmpeg -y -framerate 10 -i f%03d.png -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse'"
          " -loop 0 ff.gif",
          F().dir.path() / "ff.gif");
}
BENCHMARK(BM_Encode_FfmpegPalette)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Encode_Gifsicle(benchmark::State& state) {
  // Per-frame GIFs for gifsicle to read, made once by ImageMagick (not timed).
  static bool made = [] {
    if (!Has(std::string(kConvert) + " -version | grep -q ImageMagick")) return false;
    const std::string cd = "cd '" + F().dir.path().string() + "' && ";
    for (int i = 0; i < kFrames; ++i) {
      char cmd[128];
      std::snprintf(cmd, sizeof cmd, "%s f%03d.png g%03d.gif >/dev/null 2>&1", kConvert, i, i);
      if (std::system((cd + cmd).c_str()) != 0) return false;
    }
    return true;
  }();
  if (!made) {
    state.SkipWithError("gifsicle's input frames need ImageMagick (apt-get install imagemagick)");
    for (auto _ : state) {
    }
    return;
  }
  RunPeer(state, "gifsicle --version",
          "gifsicle is not installed (apt-get install gifsicle); skipped",
          "gifsicle -O3 --colors 256 --loopcount=0 --delay=10 g*.gif -o gs.gif",
          F().dir.path() / "gs.gif");
}
BENCHMARK(BM_Encode_Gifsicle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
