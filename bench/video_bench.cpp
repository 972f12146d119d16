// MP4 export benchmarks at the reference screen of 1080x2160, on pages as a user draws them
// (drawing_frames.h: WavyPage, 150 long wavy strokes of varied width, a third of them moving on
// from page to page), side by side with ffmpeg's libx264 at the same settings:
//   BM_Mp4Export        the whole export of stored pages as the app and `pomelu export --mp4` run
//                       it: the decode pipeline's four workers (each putting its quarter on
//                       paper), the colour conversion and the H.264 encoder (its own threads);
//   BM_Mp4ExportWithSound  the same export carrying a sound as AAC, as a project with one does:
//                       the sound file (44.1 kHz stereo WAV of a chord over noise, longer than
//                       the video) decoded and resampled on the export's thread, then encoded
//                       in step with the pictures;
//   BM_Mp4Encode        the encoder alone on pictures already in memory, for the breakdown;
//   BM_FfmpegFromPngs   `ffmpeg -i page%03d.png -c:v libx264 -preset ultrafast -crf 18
//                       -pix_fmt yuv420p` on the same pages as PNG files: the peer, its threads
//                       as it chooses them, as ours;
//   BM_Mp4EncodeOneThread / BM_FfmpegFromPngsOneThread  the same with one thread each (our
//                       encoder with one codec thread, ffmpeg with `-threads 1`).
// Every case gives pages_per_s (items_per_second), the file's size and its mean colour error
// against the pages (per channel, 0-255, decoded back with libavcodec): the same settings give
// the same quality. Five repetitions with min / median / max. The peer is Debian's `ffmpeg`,
// installed by hand for the measurement (`apt-get install ffmpeg`); the program never uses it,
// and without it its cases are skipped. Run `build/bench/video_bench` and say the load
// (`uptime`) beside the figures.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing_frames.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/png.h"
#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"
#include "playback/decode_pipeline.h"
#include "playback/export_sound.h"
#include "playback/gif_export.h"
#include "video/mp4_encoder.h"
#include "video/mp4_reader.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;

constexpr int kW = 1080, kH = 2160;
constexpr int kPages = 24;

struct Fixture {
  Fixture() {
    folder = dir.path() / "File1";
    for (int i = 0; i < kPages; ++i) {
      std::vector<Color32> layer = pomelu::bench::WavyPage(i, kW, kH, 150, false);
      names.push_back("p");
      names.back() += std::to_string(i);
      names.back() += ".png";
      pomelu::WritePicture(folder, names.back(), layer);
      pomelu::playback::FlattenOnPaper(layer);
      char name[32];
      std::snprintf(name, sizeof name, "page%03d.png", i);
      engine::WriteFileAtomic(dir.path() / name, engine::EncodePng(layer, kW, kH));
      pages.push_back(std::move(layer));
    }
    WriteSound(dir.path() / "sound.wav", 4.0);
  }

  // `seconds` of 44.1 kHz stereo: a chord that swells and fades a few times, over soft noise,
  // so the AAC encoder works as on music rather than on a pure tone.
  static void WriteSound(const fs::path& path, double seconds) {
    const int rate = 44100, n = int(seconds * rate);
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    };
    for (char c : std::string("RIFF")) b.push_back(uint8_t(c));
    put32(uint32_t(36 + 4 * n));
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put32(uint32_t(4 * n));
    uint32_t noise = 12345;
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / rate, swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
      double l = 0, r = 0;
      for (double f : {220.0, 277.2, 329.6, 440.0}) {
        l += std::sin(2 * M_PI * f * t);
        r += std::sin(2 * M_PI * f * 1.003 * t + 0.5);
      }
      noise = noise * 1664525u + 1013904223u;
      const double hiss = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.05;
      put16(uint16_t(int16_t(std::lround(32767 * (0.2 * swell * l + hiss)))));
      put16(uint16_t(int16_t(std::lround(32767 * (0.2 * swell * r + hiss)))));
    }
    engine::WriteFileAtomic(path, b);
  }
  engine::testing::TempDir dir;
  std::vector<std::vector<Color32>> pages;  // on paper
  fs::path folder;
  std::vector<std::string> names;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Stats(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}

// File size and mean colour error of `path` against the pages.
void Report(benchmark::State& state, const fs::path& path) {
  state.SetItemsProcessed(state.iterations() * kPages);
  if (!fs::exists(path)) return;
  state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
  const pomelu::video::DecodedVideo v = pomelu::video::ReadVideoFile(path.string());
  if (v.frames.size() != size_t(kPages) || v.width != kW || v.height != kH) {
    state.SkipWithError("the video does not hold every page at full size");
    return;
  }
  double sum = 0;
  for (size_t i = 0; i < v.frames.size(); ++i)
    for (size_t k = 0; k < v.frames[i].size(); ++k) {
      const Color32 a = v.frames[i][k], b = F().pages[i][k];
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  state.counters["mean_error"] = sum / (3.0 * kPages * double(kW) * kH);
}

void BM_Mp4Export(benchmark::State& state) {
  Fixture& f = F();
  const fs::path out = f.dir.path() / "out.mp4";
  for (auto _ : state) {
    pomelu::playback::DecodePipeline pipe;
    pipe.Start(f.folder, f.names, kW * kH, true);
    pomelu::playback::EncodePages(pipe, kPages, kW, kH, 100,
                                  pomelu::playback::ExportTargets{{}, {}, out.string()}, {});
    pipe.Join();
  }
  Report(state, out);
}
BENCHMARK(BM_Mp4Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Apply(Stats);

void BM_Mp4ExportWithSound(benchmark::State& state) {
  Fixture& f = F();
  const fs::path out = f.dir.path() / "out_sound.mp4";
  const std::string soundFile = (f.dir.path() / "sound.wav").string();
  for (auto _ : state) {
    pomelu::playback::DecodePipeline pipe;
    pipe.Start(f.folder, f.names, kW * kH, true);
    // As the export does on its thread: the sound is decoded while the workers start.
    const pomelu::playback::ExportSound sound =
        pomelu::playback::LoadExportSound(f.folder, soundFile);
    if (!sound.clip) {
      state.SkipWithError("the sound did not decode");
      pipe.Stop();
      pipe.Join();
      break;
    }
    pomelu::playback::ExportTargets targets{{}, {}, out.string()};
    targets.sound = &*sound.clip;
    pomelu::playback::EncodePages(pipe, kPages, kW, kH, 100, targets, {});
    pipe.Join();
  }
  Report(state, out);
}
BENCHMARK(BM_Mp4ExportWithSound)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Apply(Stats);

void Encode(benchmark::State& state, int threads) {
  Fixture& f = F();
  const fs::path out = f.dir.path() / "enc.mp4";
  for (auto _ : state) {
    pomelu::video::Mp4Encoder enc;
    enc.SetThreads(threads);
    enc.Start(out.string(), kW, kH, 10, 1);
    for (const auto& px : f.pages) enc.AddFrame(px.data());
    enc.Finish();
  }
  Report(state, out);
}
void BM_Mp4Encode(benchmark::State& state) {
  Encode(state, 0);
}
BENCHMARK(BM_Mp4Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Apply(Stats);
void BM_Mp4EncodeOneThread(benchmark::State& state) {
  Encode(state, 1);
}
BENCHMARK(BM_Mp4EncodeOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Apply(Stats);

void Ffmpeg(benchmark::State& state, const std::string& threads) {
  Fixture& f = F();
  const fs::path out = f.dir.path() / "ff.mp4";
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg is not installed (apt-get install ffmpeg); skipped");
    for (auto _ : state) {
    }
    return;
  }
  const std::string cmd = "cd '" + f.dir.path().string() + "' && ffmpeg -y -v error " + threads +
                          " -framerate 10 -i page%03d.png -c:v libx264 -preset ultrafast "
                          "-crf 18 -pix_fmt yuv420p " +
                          threads + " ff.mp4";
  for (auto _ : state) {
    fs::remove(out);
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  Report(state, out);
}
void BM_FfmpegFromPngs(benchmark::State& state) {
  Ffmpeg(state, "");
}
BENCHMARK(BM_FfmpegFromPngs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Apply(Stats);
void BM_FfmpegFromPngsOneThread(benchmark::State& state) {
  Ffmpeg(state, "-threads 1");
}
BENCHMARK(BM_FfmpegFromPngsOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Apply(Stats);

}  // namespace

BENCHMARK_MAIN();
