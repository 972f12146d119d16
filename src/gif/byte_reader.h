// ByteReader: the bytes of a GIF as the decoder takes them, either from memory or in pieces from a
// source (a file) through a small buffer, so that a large file never sits whole in memory. A
// source may be given a cap: past it the reader reports the end of the data, as if the file ended
// there. Plain code; one reader per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace gif {

class ByteReader {
 public:
  // Writes up to `n` further bytes to `into` and returns how many; 0 at the end (or an error).
  using Source = std::function<size_t(uint8_t* into, size_t n)>;
  static constexpr size_t kPieceBytes = size_t{64} << 10;

  explicit ByteReader(std::span<const uint8_t> bytes) : data_(bytes.data()), end_(bytes.size()) {}
  ByteReader(Source source, uint64_t maxBytes)
      : source_(std::move(source)), buffer_(kPieceBytes), left_(maxBytes) {}
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The next byte, or -1 at the end of the data.
  int Byte() {
    if (pos_ == end_ && !Fill()) return -1;
    return data_[pos_++];
  }
  // The next `n` bytes into `into`; false when the data ends first (what there was is consumed).
  bool Read(uint8_t* into, size_t n);
  // Passes over `n` bytes; false when the data ends first.
  bool Skip(uint64_t n);

 private:
  bool Fill();

  const uint8_t* data_ = nullptr;
  size_t pos_ = 0, end_ = 0;
  Source source_;
  std::vector<uint8_t> buffer_;
  uint64_t left_ = 0;  // what the source may still give
};

}  // namespace gif
