// The stored form of one picture: raw bytes (row 0 at the bottom, RGBA per pixel), the cut into
// four quarters, raw deflate of each quarter, and the four quarter files of a picture.
//
// Threads: every function is reentrant and keeps no shared state. The per-quarter functions
// (QuarterOf, CompressBytes, StageQuarterFile, ReadQuarterFile, DecompressBytes/InflateQuarter)
// are meant to run on four threads at once, one quarter each, each thread with its own output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/base/color.h"
#include "engine/platform/file_set.h"

namespace pomelu {

inline constexpr int kQuarterCount = 4;
// File name of quarter k of a picture: the picture name followed directly by "_0" … "_3".
std::string QuarterFileName(std::string_view picName, int k);

// The raw form is a plain copy of the pixels. An empty picture gives an empty vector, which
// stands for "no array".
std::vector<uint8_t> Color32ArrayToByteArray(std::span<const engine::Color32> colors);
// bytes.size() / 4 pixels; trailing bytes that do not make a whole pixel are dropped.
std::vector<engine::Color32> ByteArrayToColor32Array(std::span<const uint8_t> bytes);

// The raw form of a pixel array viewed in place: Color32 is four packed bytes in the stored
// order, so the pixels' own memory is their raw form. Spares a 9 MB copy per picture.
std::span<const uint8_t> RawBytesOf(std::span<const engine::Color32> pixels);
std::span<uint8_t> RawBytesOf(std::span<engine::Color32> pixels);

// Quarter k of a raw form of n bytes: n / 4 bytes from offset k × (n / 4). The cut is by bytes,
// not rows. Raw forms are always 4 × W × H bytes, so the four quarters cover them exactly.
std::span<const uint8_t> QuarterOf(std::span<const uint8_t> raw, int k);
// The place of quarter k inside a raw buffer, for inflating straight into it.
std::span<uint8_t> QuarterOf(std::span<uint8_t> raw, int k);

// How an inflated quarter matched the length it had to fill.
enum class InflateResult {
  kExact,    // the stream ended exactly at the length
  kShort,    // the stream ended early; the rest is zero (transparent black)
  kCut,      // the stream held more; it was cut at the length
  kCorrupt,  // not a valid raw deflate stream; what inflated before the fault is kept, rest zero
};

class CompressHelper {
 public:
  // Raw deflate (RFC 1951, no zlib or gzip wrapper) of all of `str`, complete and flushed.
  static std::vector<uint8_t> CompressBytes(std::span<const uint8_t> str);
  // Exactly `length` bytes: `str` inflated into a zero-filled array, stopping when the array is
  // full or the stream ends. A shorter stream leaves zeros; a longer one is cut.
  static std::vector<uint8_t> DecompressBytes(std::span<const uint8_t> str, size_t length);
  // The same rule, inflating into `out` (every byte of it is written) and saying what happened.
  static InflateResult InflateInto(std::span<const uint8_t> str, std::span<uint8_t> out);

  // The zlib level CompressBytes uses; chosen by measurement (bench/format_bench.cpp): the
  // fastest, since a page store blocks the main thread.
  static constexpr int kLevel = 1;

  // The same raw deflate stream, fed piece by piece, so that a caller that makes its input in
  // parts needs no buffer of the whole input. Finish() gives the complete stream; empty on
  // failure. One compressor per thread.
  class Stream {
   public:
    Stream();
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    bool Feed(std::span<const uint8_t> piece);
    std::vector<uint8_t> Finish();

   private:
    bool Run(int flush);
    void* zs_;  // z_stream
    bool ok_;
    std::vector<uint8_t> out_;
  };
};

// Compresses quarter k of `raw` and writes it beside folder / QuarterFileName(picName, k) as a
// staged file (file_set.h), creating the folder if needed; the quarter file itself changes only
// when the staged files of the whole picture are committed together. `picName` must be a plain
// name.
std::error_code StageQuarterFile(const std::filesystem::path& folder, std::string_view picName,
                                 std::span<const uint8_t> raw, int k, engine::StagedFile& staged);
// The largest raw deflate stream an encoder makes of `quarterBytes` bytes: every byte a 9-bit
// fixed-code literal, with room for block headers (stored blocks and zlib's own output stay far
// below). A larger quarter file cannot be a quarter of this screen.
size_t QuarterFileBound(size_t quarterBytes);
// Quarter files up to this size (all real drawings: they deflate some fifty times) are read
// whole and inflated at once; larger ones are inflated as they are read, in small pieces.
inline constexpr size_t kQuarterWholeReadBytes = size_t{1} << 20;

// Reads folder / QuarterFileName(picName, k) and inflates it into quarter k of `raw` (every byte
// of that quarter is written). A file larger than QuarterFileBound of the quarter is refused by
// its size without being read (std::errc::file_too_large). A missing or unreadable file leaves the
// quarter zero and returns the error; `result` (if given) tells how the stream matched the
// quarter's length.
std::error_code ReadQuarterFile(const std::filesystem::path& folder, std::string_view picName,
                                std::span<uint8_t> raw, int k, InflateResult* result = nullptr);

// Writes one picture as its four quarter files, one quarter after the other, and replaces the old
// four together: after a failure, a crash or a kill at any moment the folder holds the old
// picture or the new one, whole (a crash is completed by RecoverFileSet when the folder is next
// opened).
std::error_code WritePicture(const std::filesystem::path& folder, std::string_view picName,
                             std::span<const engine::Color32> pixels);

struct PictureReadResult {
  std::vector<engine::Color32> pixels;  // always pixelCount pixels; missing parts are zero
  std::error_code error;                // the first quarter that could not be read, if any
  bool damaged = false;                 // some quarter was missing, short, cut or corrupt
};
// Reads the four quarter files of a picture of `pixelCount` (W × H) pixels.
PictureReadResult ReadPicture(const std::filesystem::path& folder, std::string_view picName,
                              size_t pixelCount);

// Removes from `folder` the quarter files (regular files named "<name>.png_0" … "_3") of every
// picture not in `keep`: the pictures of pages that are no longer in the project. Nothing else is
// touched. Returns how many files went. Run it only while nothing writes into the folder.
size_t RemovePicturesNotIn(const std::filesystem::path& folder, const std::set<std::string>& keep);

}  // namespace pomelu
