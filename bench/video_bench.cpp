// MP4 export benchmarks at the reference screen of 1080x2160:
//   BM_Mp4Export   the whole export of stored pages as the app and `pomelu export --mp4` run it:
//                  the decode pipeline's four workers, the paper, the colour conversion and the
//                  H.264 encoder, in pages a second (items_per_second);
//   BM_Mp4Encode   the encoder alone on pictures already in memory, for the breakdown.
// The pages are antialiased strokes on white paper, some moving from page to page.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "drawing_frames.h"
#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"
#include "playback/decode_pipeline.h"
#include "playback/gif_export.h"
#include "video/mp4_encoder.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;

constexpr int kW = 1080, kH = 2160;
constexpr int kFrames = 8;
constexpr int kStoredPages = 120;

std::vector<Color32> Drawing(int frame) {
  return pomelu::bench::DrawingFrame(frame, kW, kH);
}

struct Fixture {
  Fixture() {
    for (int i = 0; i < kFrames; ++i) frames.push_back(Drawing(i));
    folder = dir.path() / "File1";
    for (int i = 0; i < kStoredPages; ++i) {
      names.push_back("p");
      names.back() += std::to_string(i);
      names.back() += ".png";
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

void BM_Mp4Export(benchmark::State& state) {
  Fixture& f = F();
  const std::string out = (f.dir.path() / "out.mp4").string();
  for (auto _ : state) {
    pomelu::playback::DecodePipeline pipe;
    pipe.Start(f.folder, f.names, kW * kH);
    pomelu::playback::EncodePages(pipe, kStoredPages, kW, kH, 100,
                                  pomelu::playback::ExportTargets{{}, {}, out}, {});
    pipe.Join();
  }
  state.SetItemsProcessed(state.iterations() * kStoredPages);
  state.counters["file_MB"] = double(fs::file_size(out)) / 1e6;
}
BENCHMARK(BM_Mp4Export)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Mp4Encode(benchmark::State& state) {
  Fixture& f = F();
  const std::string out = (f.dir.path() / "enc.mp4").string();
  for (auto _ : state) {
    pomelu::video::Mp4Encoder enc;
    enc.Start(out, kW, kH, 10, 1);
    for (int i = 0; i < kStoredPages; ++i) enc.AddFrame(f.frames[size_t(i % kFrames)].data());
    enc.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kStoredPages);
}
BENCHMARK(BM_Mp4Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
