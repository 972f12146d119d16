// ByteReader; see byte_reader.h.
#include "gif/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace gif {

// Overwrites the current piece, so it is called only once pos_ has reached end_. A reader over
// memory has no source and ends here.
bool ByteReader::Fill() {
  if (!source_ || left_ == 0) return false;
  const size_t want = size_t(std::min<uint64_t>(buffer_.size(), left_));
  // Capped at want, so a source that reports too much cannot push end_ past the buffer.
  const size_t got = std::min(source_(buffer_.data(), want), want);
  if (got == 0) {
    left_ = 0;  // a source that ended stays ended
    return false;
  }
  left_ -= got;
  data_ = buffer_.data();
  pos_ = 0;
  end_ = got;
  return true;
}

bool ByteReader::Read(uint8_t* into, size_t n) {
  while (n > 0) {
    if (pos_ == end_ && !Fill()) return false;
    const size_t k = std::min(n, end_ - pos_);
    std::memcpy(into, data_ + pos_, k);
    pos_ += k;
    into += k;
    n -= k;
  }
  return true;
}

// Bytes from a source are still fetched and dropped, so skipping uses up left_ too.
bool ByteReader::Skip(uint64_t n) {
  while (n > 0) {
    if (pos_ == end_ && !Fill()) return false;
    const size_t k = size_t(std::min<uint64_t>(n, end_ - pos_));
    pos_ += k;
    n -= k;
  }
  return true;
}

}  // namespace gif
