// Tests of the little-endian reader and writer: exact bytes, the 7-bit length coding and the
// sticky failure on truncated or malformed input.
#include "engine/platform/binary_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(BinaryWriterTest, WritesLittleEndianAndLengthPrefixedStrings) {
  BinaryWriter w;
  w.WriteInt32(1);
  w.WriteInt32(-2);
  w.WriteUInt8(0xAB);
  w.WriteString("p1");
  EXPECT_EQ(w.bytes(), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB, 2, 'p', '1'}));
}

TEST(BinaryWriterTest, SevenBitLengthCountsUtf8Bytes) {
  struct Case {
    uint32_t value;
    Bytes coded;
  };
  const Case cases[] = {{0, {0x00}},
                        {127, {0x7F}},
                        {128, {0x80, 0x01}},
                        {300, {0xAC, 0x02}},
                        {16384, {0x80, 0x80, 0x01}},
                        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}};
  for (const auto& c : cases) {
    BinaryWriter w;
    w.Write7BitEncodedInt(c.value);
    EXPECT_EQ(w.bytes(), c.coded) << c.value;
    BinaryReader r(w.bytes());
    EXPECT_EQ(r.Read7BitEncodedInt(), c.value);
    EXPECT_TRUE(r.ok() && r.AtEnd());
  }
  // "画" is three bytes of UTF-8: the prefix says 3, not 1.
  BinaryWriter w;
  w.WriteString("\xE7\x94\xBB");
  EXPECT_EQ(w.bytes(), (Bytes{3, 0xE7, 0x94, 0xBB}));
  // A 200-byte string needs a two-byte prefix.
  BinaryWriter longer;
  longer.WriteString(std::string(200, 'x'));
  ASSERT_EQ(longer.size(), 202u);
  EXPECT_EQ(longer.bytes()[0], 0xC8);
  EXPECT_EQ(longer.bytes()[1], 0x01);
  BinaryReader r(longer.bytes());
  EXPECT_EQ(r.ReadString(), std::string(200, 'x'));
}

TEST(BinaryReaderTest, TruncatedOrMalformedInputFailsStickily) {
  const Bytes cases[] = {
      {1, 0, 0},                             // int32 cut short
      {5, 'a', 'b'},                         // string shorter than its length
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},  // more than five length bytes
      {0xFF, 0xFF, 0xFF, 0xFF, 0x1F},        // value above 32 bits
      {0x80},                                // length that never ends
  };
  for (const auto& bytes : cases) {
    BinaryReader r(bytes);
    if (bytes.size() == 3) {
      EXPECT_EQ(r.ReadInt32(), 0);
    } else {
      EXPECT_EQ(r.ReadString(), "");
    }
    EXPECT_FALSE(r.ok());
    // Later reads stay harmless and report nothing.
    EXPECT_EQ(r.ReadUInt8(), 0);
    EXPECT_TRUE(r.ReadBytes(1).empty());
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(BinaryReaderTest, HugeLengthDoesNotAllocate) {
  // Claims 2^31 bytes but holds two: must fail at once, not reserve gigabytes.
  const Bytes bytes = {0x80, 0x80, 0x80, 0x80, 0x08, 'a', 'b'};
  BinaryReader r(bytes);
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace engine
