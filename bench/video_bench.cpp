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
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const double colours[][3] = {{0.1, 0.1, 0.12},  {0.84, 0.22, 0.25}, {0.17, 0.43, 0.84},
                               {0.2, 0.61, 0.36}, {0.95, 0.53, 0.19}, {0.54, 0.33, 0.77}};
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int k = 0; k < 40; ++k) {
    const double* c = colours[k % 6];
    const double shift = (k % 3 == 0) ? frame * 18.0 : 0;
    cairo_set_source_rgba(cr, c[0], c[1], c[2], k % 5 == 4 ? 0.6 : 1);
    cairo_set_line_width(cr, 4 + 40 * u(rng) * u(rng));
    double x = u(rng) * kW + shift, y = u(rng) * kH;
    cairo_move_to(cr, x, y);
    for (int seg = 0; seg < 4; ++seg) {
      double x1 = x + (u(rng) - 0.5) * 500, y1 = y + (u(rng) - 0.5) * 500;
      double x2 = x1 + (u(rng) - 0.5) * 500, y2 = y1 + (u(rng) - 0.5) * 500;
      x = x2 + (u(rng) - 0.5) * 400, y = y2 + (u(rng) - 0.5) * 400;
      cairo_curve_to(cr, x1, y1, x2, y2, x, y);
    }
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<Color32> px(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(kH - 1 - y) * stride);
    for (int x = 0; x < kW; ++x) {
      uint32_t v = row[x];  // opaque: premultiplied equals straight
      px[size_t(y) * kW + x] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    }
  }
  cairo_surface_destroy(s);
  return px;
}

struct Fixture {
  Fixture() {
    for (int i = 0; i < kFrames; ++i) frames.push_back(Drawing(i));
    folder = dir.path() / "File1";
    for (int i = 0; i < kStoredPages; ++i) {
      names.push_back("p" + std::to_string(i) + ".png");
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
