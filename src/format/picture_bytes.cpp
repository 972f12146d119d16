// Raw picture bytes, quarters and raw deflate; see picture_bytes.h. Reentrant, any thread.
//
// Chosen by measurement at 1080 x 2160 (bench/format_bench.cpp): compression uses zlib at level
// 1, about twice as fast on drawing content as libdeflate at any level (files are larger, still
// ~50 times smaller than the raw quarter); inflate uses libdeflate, ten times faster than zlib's.
// libdeflate cannot say what a longer stream inflated to before the output ran out, so a stream
// that does not fit its quarter exactly, or a damaged one, is inflated again with zlib's
// streaming inflate, which stops at the exact bound and keeps everything it made before a fault.
#include "format/picture_bytes.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/platform/atomic_file.h"
#include "engine/platform/big_block_allocator.h"
#include "engine/platform/file_access.h"
#include "format/project_files.h"

namespace pomelu {
namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Where zlib's streaming inflate takes its input from: the next piece, empty at the end, or an
// error.
using InflateSource = std::function<std::error_code(std::span<const uint8_t>& piece)>;

// zlib's streaming inflate into `out` under the exact length rule (see InflateResult). Input is
// taken piece by piece, so a stream is never held whole. `*readError` gets a failure of the
// source (then the result is kCorrupt).
InflateResult InflateWithZlib(const InflateSource& next, std::span<uint8_t> out,
                              std::error_code* readError = nullptr) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return InflateResult::kCorrupt;
  InflateResult result = InflateResult::kCorrupt;
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  uint8_t probe;
  bool probing = false;  // `out` is full: does the stream end here, or does it hold more?
  bool atEnd = false;
  for (;;) {
    if (zs.avail_in == 0 && !atEnd) {
      std::span<const uint8_t> piece;
      if (auto ec = next(piece)) {
        if (readError) *readError = ec;
        break;
      }
      atEnd = piece.empty();
      zs.next_in = const_cast<Bytef*>(piece.data());
      zs.avail_in = static_cast<uInt>(piece.size());
    }
    const int ret = inflate(&zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      result = !probing ? (zs.avail_out == 0 ? InflateResult::kExact : InflateResult::kShort)
                        : (zs.avail_out == 1 ? InflateResult::kExact : InflateResult::kCut);
      break;
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) break;  // a damaged stream
    if (zs.avail_out == 0) {
      if (probing) {
        result = InflateResult::kCut;
        break;
      }
      probing = true;
      zs.next_out = &probe;
      zs.avail_out = 1;
      continue;
    }
    // No output room was lacking, so inflate wants input: a stream that ends without its end
    // block was cut off.
    if (zs.avail_in == 0 && atEnd) break;
  }
  inflateEnd(&zs);
  return result;
}

InflateResult InflateWithZlib(std::span<const uint8_t> str, std::span<uint8_t> out) {
  bool given = false;
  return InflateWithZlib(
      [&](std::span<const uint8_t>& piece) {
        piece = given ? std::span<const uint8_t>() : str;
        given = true;
        return std::error_code();
      },
      out);
}

}  // namespace

std::string QuarterFileName(std::string_view picName, int k) {
  std::string name(picName);
  name += '_';
  name += static_cast<char>('0' + k);
  return name;
}

std::vector<uint8_t> Color32ArrayToByteArray(std::span<const engine::Color32> colors) {
  std::vector<uint8_t> bytes(colors.size() * 4);
  if (!colors.empty()) std::memcpy(bytes.data(), colors.data(), bytes.size());
  return bytes;
}

std::vector<engine::Color32> ByteArrayToColor32Array(std::span<const uint8_t> bytes) {
  std::vector<engine::Color32> colors(bytes.size() / 4);
  if (!colors.empty()) std::memcpy(colors.data(), bytes.data(), colors.size() * 4);
  return colors;
}

std::span<const uint8_t> RawBytesOf(std::span<const engine::Color32> pixels) {
  return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4};
}

std::span<uint8_t> RawBytesOf(std::span<engine::Color32> pixels) {
  return {reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 4};
}

std::span<const uint8_t> QuarterOf(std::span<const uint8_t> raw, int k) {
  const size_t q = raw.size() / kQuarterCount;
  return raw.subspan(static_cast<size_t>(k) * q, q);
}

std::span<uint8_t> QuarterOf(std::span<uint8_t> raw, int k) {
  const size_t q = raw.size() / kQuarterCount;
  return raw.subspan(static_cast<size_t>(k) * q, q);
}

std::vector<uint8_t> CompressHelper::CompressBytes(std::span<const uint8_t> str) {
  z_stream zs{};
  if (deflateInit2(&zs, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The worst-case buffer is large and short-lived: it goes back to the system when freed, and
  // only the compressed bytes are kept.
  std::vector<uint8_t, engine::BigBlockAllocator<uint8_t>> out(
      deflateBound(&zs, static_cast<uLong>(str.size())));
  zs.next_in = const_cast<Bytef*>(str.data());
  zs.avail_in = static_cast<uInt>(str.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // The bound guarantees that one call with Z_FINISH completes the stream.
  const int ret = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return {};
  return std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(zs.total_out));
}

CompressHelper::Stream::Stream() : zs_(new z_stream{}), ok_(false) {
  auto* zs = static_cast<z_stream*>(zs_);
  ok_ = deflateInit2(zs, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  out_.resize(64 << 10);  // drawing content deflates to tens of KB; grows when it does not
}

CompressHelper::Stream::~Stream() {
  auto* zs = static_cast<z_stream*>(zs_);
  if (ok_) deflateEnd(zs);
  delete zs;
}

bool CompressHelper::Stream::Run(int flush) {
  auto* zs = static_cast<z_stream*>(zs_);
  for (;;) {
    if (zs->total_out == out_.size()) out_.resize(out_.size() * 2);
    zs->next_out = out_.data() + zs->total_out;
    zs->avail_out = static_cast<uInt>(out_.size() - zs->total_out);
    const int ret = deflate(zs, flush);
    if (ret == Z_STREAM_ERROR) return false;
    if (flush == Z_FINISH ? ret == Z_STREAM_END : zs->avail_in == 0 && zs->avail_out != 0)
      return true;
  }
}

bool CompressHelper::Stream::Feed(std::span<const uint8_t> piece) {
  if (!ok_) return false;
  auto* zs = static_cast<z_stream*>(zs_);
  zs->next_in = const_cast<Bytef*>(piece.data());
  zs->avail_in = static_cast<uInt>(piece.size());
  ok_ = Run(Z_NO_FLUSH);
  return ok_;
}

std::vector<uint8_t> CompressHelper::Stream::Finish() {
  if (!ok_) return {};
  auto* zs = static_cast<z_stream*>(zs_);
  zs->next_in = nullptr;
  zs->avail_in = 0;
  if (!Run(Z_FINISH)) return {};
  out_.resize(zs->total_out);
  return std::move(out_);
}

InflateResult CompressHelper::InflateInto(std::span<const uint8_t> str, std::span<uint8_t> out) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (d) {
    size_t actual = 0;
    const auto r = libdeflate_deflate_decompress(d.get(), str.data(), str.size(), out.data(),
                                                 out.size(), &actual);
    if (r == LIBDEFLATE_SUCCESS) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(actual), out.end(), uint8_t{0});
      return actual == out.size() ? InflateResult::kExact : InflateResult::kShort;
    }
  }
  return InflateWithZlib(str, out);
}

std::vector<uint8_t> CompressHelper::DecompressBytes(std::span<const uint8_t> str, size_t length) {
  std::vector<uint8_t> out(length);
  InflateInto(str, out);
  return out;
}

std::error_code StageQuarterFile(const std::filesystem::path& folder, std::string_view picName,
                                 std::span<const uint8_t> raw, int k, engine::StagedFile& staged) {
  if (!IsPlainFileName(picName) || k < 0 || k >= kQuarterCount) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  // Four threads may get here at once for a folder that does not exist yet.
  if (auto ec = engine::CreateDirectories(folder)) return ec;
  const auto compressed = CompressHelper::CompressBytes(QuarterOf(raw, k));
  if (compressed.empty()) return std::make_error_code(std::errc::not_enough_memory);
  return engine::StageFile(folder / QuarterFileName(picName, k), compressed, staged);
}

size_t QuarterFileBound(size_t quarterBytes) {
  const size_t n = quarterBytes;
  return n + (n >> 3) + (n >> 8) + (n >> 9) + 64;
}

std::error_code ReadQuarterFile(const std::filesystem::path& folder, std::string_view picName,
                                std::span<uint8_t> raw, int k, InflateResult* result) {
  auto quarter = QuarterOf(raw, k);
  auto fail = [&](std::error_code ec) {
    std::fill(quarter.begin(), quarter.end(), uint8_t{0});
    if (result) *result = InflateResult::kCorrupt;
    return ec;
  };
  if (!IsPlainFileName(picName) || k < 0 || k >= kQuarterCount)
    return fail(std::make_error_code(std::errc::invalid_argument));
  // A file larger than any stream of the quarter's bytes cannot be one; it is refused by its
  // size, unread.
  engine::InputFile file;
  if (auto ec = file.Open(folder / QuarterFileName(picName, k), QuarterFileBound(quarter.size())))
    return fail(ec);
  InflateResult r;
  if (file.size() <= kQuarterWholeReadBytes) {
    // The usual case by far: read whole, inflated at libdeflate's speed.
    // What the file held when it was opened; should it grow meanwhile, the rest is not ours.
    std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
    size_t have = 0;
    while (have < bytes.size()) {
      size_t got = 0;
      if (auto ec = file.Read(std::span(bytes).subspan(have), got)) return fail(ec);
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
    r = CompressHelper::InflateInto(bytes, quarter);
  } else {
    // Dense content: streamed in pieces, never held whole.
    std::vector<uint8_t> piece(64 << 10);
    std::error_code readError;
    r = InflateWithZlib(
        [&](std::span<const uint8_t>& next) {
          size_t got = 0;
          const auto ec = file.Read(piece, got);
          next = std::span<const uint8_t>(piece).first(got);
          return ec;
        },
        quarter, &readError);
    if (readError) return fail(readError);
  }
  if (result) *result = r;
  return {};
}

std::error_code WritePicture(const std::filesystem::path& folder, std::string_view picName,
                             std::span<const engine::Color32> pixels) {
  const auto raw = RawBytesOf(pixels);
  std::vector<engine::StagedFile> staged;
  for (int k = 0; k < kQuarterCount; ++k) {
    engine::StagedFile s;
    if (auto ec = StageQuarterFile(folder, picName, raw, k, s)) {
      engine::DiscardStaged(staged);
      return ec;
    }
    staged.push_back(std::move(s));
  }
  return engine::CommitFileSet(folder, staged);
}

PictureReadResult ReadPicture(const std::filesystem::path& folder, std::string_view picName,
                              size_t pixelCount) {
  PictureReadResult out;
  // Inflated straight into the pixels' memory, which is the raw form (RawBytesOf).
  out.pixels.resize(pixelCount);
  const auto raw = RawBytesOf(std::span(out.pixels));
  for (int k = 0; k < kQuarterCount; ++k) {
    InflateResult r = InflateResult::kExact;
    const auto ec = ReadQuarterFile(folder, picName, raw, k, &r);
    if (ec && !out.error) out.error = ec;
    if (ec || r != InflateResult::kExact) out.damaged = true;
  }
  return out;
}

size_t RemovePicturesNotIn(const std::filesystem::path& folder, const std::set<std::string>& keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, folder);
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return 0;
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "<picture>.png_<k>", k one of the quarters.
    constexpr std::string_view kTail = ".png_";
    if (name.size() < kTail.size() + 2) continue;
    const char k = name.back();
    if (k < '0' || k >= char('0' + kQuarterCount)) continue;
    const std::string picture = name.substr(0, name.size() - 2);
    if (std::string_view(name).substr(name.size() - 1 - kTail.size(), kTail.size()) != kTail)
      continue;
    if (keep.count(picture)) continue;
    std::error_code st;
    if (it->symlink_status(st).type() != fs::file_type::regular) continue;
    gone.push_back(it->path());
  }
  size_t removed = 0;
  for (const fs::path& f : gone) {
    engine::NoteFileAccess(engine::FileOp::kRemove, f);
    removed += fs::remove(f, ec);
  }
  return removed;
}

}  // namespace pomelu
