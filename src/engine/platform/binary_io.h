// Little-endian reading and writing of integers, bytes and 7-bit length-prefixed UTF-8 strings
// over an in-memory byte vector. Plain values: one object per thread, no shared state.
//
// The reader carries a sticky error state: the first read that would pass the end (or a
// malformed length) marks the reader failed, returns a zero value, and every later read returns
// zero as well. Callers read a whole record and check ok() once; a truncated input can never
// crash, hang or make the reader allocate more than the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BinaryWriter {
 public:
  void WriteUInt8(uint8_t v) { bytes_.push_back(v); }
  void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
  void WriteUInt32(uint32_t v);
  void WriteInt64(int64_t v);
  void WriteBytes(std::span<const uint8_t> data);
  // Unsigned value in groups of 7 bits, least significant group first; the high bit of a byte
  // says that another byte follows.
  void Write7BitEncodedInt(uint32_t v);
  // Byte length of the UTF-8 text (7-bit coded), then the bytes; no terminator.
  void WriteString(std::string_view utf8);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const uint8_t> data) : data_(data) {}

  uint8_t ReadUInt8();
  int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
  uint32_t ReadUInt32();
  int64_t ReadInt64();
  // A view of the next n bytes inside the input (empty after a failure).
  std::span<const uint8_t> ReadBytes(size_t n);
  // At most five bytes; a longer group sequence or a value above 32 bits fails the reader.
  uint32_t Read7BitEncodedInt();
  // Fails the reader when the length exceeds what is left of the input. The bytes are taken as
  // they are; no UTF-8 validation.
  std::string ReadString();

  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  // Marks the reader failed; used by callers that find a value they cannot accept.
  void Fail() { ok_ = false; }

 private:
  bool Take(size_t n, const uint8_t** out);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace engine
