// Benchmarks of the project file format at the phone screen size, 1080 x 2160: raw deflate of
// one quarter with libdeflate and zlib at several levels, inflate with both, one whole picture
// written and read as four quarter files, and the thumbnail. The content is a typical drawing:
// mostly transparent, with a few dozen antialiased strokes. Run by hand; nothing asserts times.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/base/color.h"
#include "format/picture_bytes.h"
#include "format/thumbnail.h"

namespace {

constexpr int kW = 1080;
constexpr int kH = 2160;

// Strokes stamped as discs along smooth random curves, with a one-pixel soft edge, as a round
// pen leaves them. Deterministic, so every run measures the same bytes.
std::vector<engine::Color32> DrawingPicture() {
  std::vector<engine::Color32> px(static_cast<size_t>(kW) * kH);
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / static_cast<double>(1 << 24);
  };
  for (int s = 0; s < 40; ++s) {
    const engine::Color32 colour{static_cast<uint8_t>(rnd() * 255),
                                 static_cast<uint8_t>(rnd() * 255),
                                 static_cast<uint8_t>(rnd() * 255), 255};
    const double radius = 2 + rnd() * 8;
    double x = rnd() * kW, y = rnd() * kH, angle = rnd() * 6.283;
    for (int step = 0; step < 300; ++step) {
      angle += (rnd() - 0.5) * 0.3;
      x += std::cos(angle) * 2;
      y += std::sin(angle) * 2;
      const int r = static_cast<int>(radius) + 1;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int px_x = static_cast<int>(x) + dx, px_y = static_cast<int>(y) + dy;
          if (px_x < 0 || px_y < 0 || px_x >= kW || px_y >= kH) continue;
          const double d = std::hypot(dx, dy);
          const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
          if (cover <= 0) continue;
          auto& p = px[static_cast<size_t>(px_y) * kW + px_x];
          const auto a = static_cast<uint8_t>(cover * 255);
          if (a >= p.a) p = {colour.r, colour.g, colour.b, a};
        }
      }
    }
  }
  return px;
}

const std::vector<uint8_t>& RawPicture() {
  static const std::vector<uint8_t> raw = pomelu::Color32ArrayToByteArray(DrawingPicture());
  return raw;
}

// Quarter 1 (rows 540-1079 from the bottom): strokes and empty space, like the others.
std::span<const uint8_t> Quarter() {
  return pomelu::QuarterOf(std::span(RawPicture()), 1);
}

// A quarter of a layer nobody drew on: all transparent black.
std::span<const uint8_t> EmptyQuarter() {
  static const std::vector<uint8_t> zeros(static_cast<size_t>(kW) * kH);
  return zeros;
}

// range(1): 0 = the drawing, 1 = an empty layer.
std::span<const uint8_t> Content(const benchmark::State& state) {
  return state.range(1) == 0 ? Quarter() : EmptyQuarter();
}

std::vector<uint8_t> LibdeflateCompress(std::span<const uint8_t> in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, in.size()));
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> in, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&zs, in.size()));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void BM_CompressLibdeflate(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  size_t size = 0;
  for (auto _ : state) {
    auto out = LibdeflateCompress(Content(state), level);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_out"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Quarter().size()));
}
BENCHMARK(BM_CompressLibdeflate)
    ->ArgsProduct({{1, 2, 4, 6, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same with one compressor kept across calls: shows what allocating it per call costs.
void BM_CompressLibdeflateReused(benchmark::State& state) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, Quarter().size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        libdeflate_deflate_compress(c, Quarter().data(), Quarter().size(), out.data(), out.size()));
  }
  libdeflate_free_compressor(c);
}
BENCHMARK(BM_CompressLibdeflateReused)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_CompressZlib(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  size_t size = 0;
  for (auto _ : state) {
    auto out = ZlibCompress(Content(state), level);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_out"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Quarter().size()));
}
BENCHMARK(BM_CompressZlib)->ArgsProduct({{1, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_InflateLibdeflate(benchmark::State& state) {
  const auto packed = LibdeflateCompress(Quarter(), 1);
  std::vector<uint8_t> out(Quarter().size());
  for (auto _ : state) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t actual = 0;
    libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &actual);
    libdeflate_free_decompressor(d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_InflateLibdeflate)->Unit(benchmark::kMillisecond);

void BM_InflateZlib(benchmark::State& state) {
  const auto packed = LibdeflateCompress(Quarter(), 1);
  std::vector<uint8_t> out(Quarter().size());
  for (auto _ : state) {
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

// What the readers call: the libdeflate fast path with its zero fill.
void BM_DecompressBytes(benchmark::State& state) {
  const auto packed = pomelu::CompressHelper::CompressBytes(Quarter());
  for (auto _ : state) {
    auto out = pomelu::CompressHelper::DecompressBytes(packed, Quarter().size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DecompressBytes)->Unit(benchmark::kMillisecond);

// One picture as four quarter files, one quarter after another (the page store runs the four
// on their own threads). Includes the file system: temporary file, fsync and rename per file.
void BM_WritePicture(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "pomelu_format_bench";
  std::filesystem::create_directories(folder);
  const auto pixels = pomelu::ByteArrayToColor32Array(RawPicture());
  for (auto _ : state) {
    benchmark::DoNotOptimize(pomelu::WritePicture(folder, "l-1.png", pixels));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WritePicture)->Unit(benchmark::kMillisecond);

void BM_ReadPicture(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "pomelu_format_bench_read";
  std::filesystem::create_directories(folder);
  (void)pomelu::WritePicture(folder, "l-1.png", pomelu::ByteArrayToColor32Array(RawPicture()));
  for (auto _ : state) {
    auto result = pomelu::ReadPicture(folder, "l-1.png", static_cast<size_t>(kW) * kH);
    benchmark::DoNotOptimize(result.pixels.data());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadPicture)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
  const auto pixels = pomelu::ByteArrayToColor32Array(RawPicture());
  for (auto _ : state) {
    auto small =
        pomelu::ScaleTexture(pixels, kW, kH, pomelu::kThumbnailWidth, pomelu::kThumbnailHeight);
    auto png = pomelu::EncodePng(small, pomelu::kThumbnailWidth, pomelu::kThumbnailHeight);
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
