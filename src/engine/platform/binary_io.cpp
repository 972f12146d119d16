// Little-endian binary reading and writing; see binary_io.h. Any thread, one object per thread.
#include "engine/platform/binary_io.h"

namespace engine {

void BinaryWriter::WriteUInt32(uint32_t v) {
  // The cast keeps the low eight bits of each shift, so 0x01020304 is stored as 04 03 02 01 on a
  // host of either byte order.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void BinaryWriter::WriteInt64(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void BinaryWriter::WriteBytes(std::span<const uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void BinaryWriter::Write7BitEncodedInt(uint32_t v) {
  while (v >= 0x80) {
    // The cast drops the bits above the low eight: 300 (0x12C) gives AC, then the remaining 2 is
    // written as 02.
    bytes_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes_.push_back(static_cast<uint8_t>(v));
}

void BinaryWriter::WriteString(std::string_view utf8) {
  Write7BitEncodedInt(static_cast<uint32_t>(utf8.size()));
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  bytes_.insert(bytes_.end(), p, p + utf8.size());
}

bool BinaryReader::Take(size_t n, const uint8_t** out) {
  // Compared with what is left, since pos_ + n could wrap for a huge n; pos_ never passes the
  // size, so the subtraction cannot.
  if (!ok_ || n > data_.size() - pos_) {
    ok_ = false;
    return false;
  }
  *out = data_.data() + pos_;
  pos_ += n;
  return true;
}

uint8_t BinaryReader::ReadUInt8() {
  const uint8_t* p;
  return Take(1, &p) ? p[0] : 0;
}

uint32_t BinaryReader::ReadUInt32() {
  const uint8_t* p;
  if (!Take(4, &p)) return 0;
  // Widened before shifting: a byte promotes to int, where a shift by 24 could reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int64_t BinaryReader::ReadInt64() {
  const uint8_t* p;
  if (!Take(8, &p)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

std::span<const uint8_t> BinaryReader::ReadBytes(size_t n) {
  const uint8_t* p;
  if (!Take(n, &p)) return {};
  return {p, n};
}

uint32_t BinaryReader::Read7BitEncodedInt() {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = ReadUInt8();
    // A failed read also returns 0, which would otherwise pass for a final group.
    if (!ok_) return 0;
    // The fifth byte may carry only the top four bits of a 32-bit value.
    if (i == 4 && (b & 0xF0) != 0) break;
    v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return v;
  }
  // Reached only through the break: a fifth byte that passes the mask has no continuation bit and
  // returns above.
  ok_ = false;
  return 0;
}

std::string BinaryReader::ReadString() {
  const uint32_t n = Read7BitEncodedInt();
  // The length is checked here before the string allocates anything.
  const auto bytes = ReadBytes(n);
  if (!ok_) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace engine
