// The LZW coder against our reader: streams that exercise each way a code is made (single
// indices, strings found in the table, runs of one index longer than the table's longest, a table
// that fills and is cleared, code widths that grow at their powers of two) must come back exactly,
// and given as runs of one index, however they are cut, they must give the same bytes.
#include "gif/lzw_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/lzw_decoder.h"

namespace gif {
namespace {

// The coded bytes framed in sub-blocks, as the file holds them.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& coded) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < coded.size(); at += 255) {
    const size_t n = std::min<size_t>(255, coded.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), coded.begin() + std::ptrdiff_t(at),
               coded.begin() + std::ptrdiff_t(at + n));
  }
  out.push_back(0);
  return out;
}

TEST(LzwEncoder, EveryKindOfStreamDecodesToItself) {
  std::mt19937 rng(3);
  auto random = [&](size_t n, int colours) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng() % unsigned(colours));
    return v;
  };
  // Paper with strokes: long runs of one index broken by short stretches of others.
  auto drawing = [&](size_t n) {
    std::vector<uint8_t> v(n, 255);
    for (size_t i = 0; i < n; i += 200 + rng() % 3000) {
      const size_t len = 1 + rng() % 40;
      for (size_t k = i; k < std::min(n, i + len); ++k) v[k] = uint8_t(rng() % 8);
    }
    return v;
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> indices;
  } cases[] = {
      {"one pixel", {7}},
      {"two of a kind", {9, 9}},
      {"one run far beyond the table", std::vector<uint8_t>(3'000'000, 0)},
      {"runs of several indices",
       [] {
         std::vector<uint8_t> v;
         for (int i = 0; i < 300; ++i) v.insert(v.end(), size_t(1 + i * 7 % 500), uint8_t(i % 5));
         return v;
       }()},
      {"noise of all indices: the table fills again and again", random(200'000, 256)},
      {"noise of few indices: long strings", random(200'000, 3)},
      {"a drawing", drawing(1'000'000)},
  };
  LzwEncoder enc;
  std::vector<uint8_t> coded;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enc.Encode(c.indices, coded);
    const std::vector<uint8_t> framed = Framed(coded);
    ByteReader in(framed);
    std::vector<uint8_t> indices;
    const auto r = LZWDecoder::DecodePixels(
        in, int(c.indices.size()), 1, LzwEncoder::kMinCodeSize,
        [&](const uint8_t* row) { indices.assign(row, row + c.indices.size()); });
    ASSERT_EQ(r, LZWDecoder::Result::Complete);
    ASSERT_EQ(indices.size(), c.indices.size());
    for (size_t i = 0; i < c.indices.size(); ++i)
      ASSERT_EQ(indices[i], c.indices[i]) << "index " << i;
    // The same image as runs, cut anywhere (neighbours of one index, empty runs, runs that go
    // on across cuts of every length): the same bytes.
    std::vector<uint32_t> runs;
    for (size_t i = 0; i < c.indices.size();) {
      const size_t n = std::min(c.indices.size() - i, size_t(1 + rng() % 700));
      size_t same = 1;
      while (same < n && c.indices[i + same] == c.indices[i]) ++same;
      runs.push_back(uint32_t(c.indices[i]) << LzwEncoder::kRunBits | uint32_t(same));
      if (rng() % 50 == 0) runs.push_back(uint32_t(c.indices[i]) << LzwEncoder::kRunBits);
      i += same;
    }
    std::vector<uint8_t> fromRuns;
    enc.EncodeRuns(runs, c.indices.size(), fromRuns);
    EXPECT_EQ(fromRuns, coded);
  }
  // A long run costs far fewer bytes than pixels: its strings grow by one every code.
  enc.Encode(std::vector<uint8_t>(1'000'000, 4), coded);
  EXPECT_LT(coded.size(), 4000u);
}

}  // namespace
}  // namespace gif
