// Tests of the raw picture form, the quarter cut, raw deflate with its exact length rule, and
// pictures written and read as four quarter files.
#include "format/picture_bytes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_set.h"
#include "engine/testing/temp_dir.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using engine::Color32;

class PictureFilesTest : public ::testing::Test {
 protected:
  engine::testing::TempDir tmp_{"pomelu_picture_"};
  fs::path dir_ = tmp_.path();
};

// A zlib-made raw deflate stream, so the inflate side is checked against another encoder.
Bytes ZlibRawDeflate(const Bytes& data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, data.size()));
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

TEST(PictureBytesTest, RawFormIsAPlainCopyInPixelOrder) {
  const std::vector<Color32> px = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  EXPECT_EQ(Color32ArrayToByteArray(px), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ByteArrayToColor32Array(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), px);
  EXPECT_TRUE(Color32ArrayToByteArray({}).empty());
}

TEST(PictureBytesTest, QuartersCutByBytesNotRows) {
  // 3 × 1 pixels = 12 bytes: quarters of 3 bytes, so pixel 0's alpha lies in quarter 1.
  const Bytes raw = Counting(12);
  for (int k = 0; k < 4; ++k) {
    const auto q = QuarterOf(std::span(raw), k);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q.data(), raw.data() + 3 * k);
  }
  EXPECT_EQ(QuarterFileName("p-11830.png", 3), "p-11830.png_3");
}

TEST(PictureBytesTest, DecompressBytesFillsExactlyLength) {
  const Bytes data = Counting(1000);
  for (const Bytes& stream : {CompressHelper::CompressBytes(data), ZlibRawDeflate(data)}) {
    // Exact.
    EXPECT_EQ(CompressHelper::DecompressBytes(stream, 1000), data);
    // A shorter stream (a smaller screen wrote it): the rest is zero.
    Bytes out = CompressHelper::DecompressBytes(stream, 1500);
    ASSERT_EQ(out.size(), 1500u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](uint8_t b) { return b == 0; }));
    // A longer stream: cut at the length.
    out = CompressHelper::DecompressBytes(stream, 600);
    EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 600));
  }
  Bytes out(1000, 0xAA);
  EXPECT_EQ(CompressHelper::InflateInto(CompressHelper::CompressBytes(data), out),
            InflateResult::kExact);
  EXPECT_EQ(CompressHelper::InflateInto(CompressHelper::CompressBytes(Counting(999)), out),
            InflateResult::kShort);
  EXPECT_EQ(out[999], 0);
  EXPECT_EQ(CompressHelper::InflateInto(CompressHelper::CompressBytes(Counting(1001)), out),
            InflateResult::kCut);
}

TEST(PictureBytesTest, StreamFedInPiecesInflatesToTheWholeInput) {
  // Larger than the stream's first output buffer, and not very compressible, so it must grow.
  Bytes data(700000);
  uint32_t x = 12345;
  for (auto& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 24);
  CompressHelper::Stream stream;
  const size_t cuts[] = {0, 1, 4096, 350001, data.size()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i)
    ASSERT_TRUE(stream.Feed(std::span(data).subspan(cuts[i], cuts[i + 1] - cuts[i])));
  const Bytes deflated = stream.Finish();
  ASSERT_FALSE(deflated.empty());
  Bytes out(data.size());
  EXPECT_EQ(CompressHelper::InflateInto(deflated, out), InflateResult::kExact);
  EXPECT_EQ(out, data);
  // Nothing fed at all is still a complete, empty stream.
  CompressHelper::Stream empty;
  const Bytes none = empty.Finish();
  ASSERT_FALSE(none.empty());
  Bytes zero(4, 7);
  EXPECT_EQ(CompressHelper::InflateInto(none, zero), InflateResult::kShort);
  EXPECT_EQ(zero, Bytes(4, 0));
}

TEST(PictureBytesTest, DamagedStreamKeepsWhatInflatedAndZeroesTheRest) {
  const Bytes data = Counting(100000);
  Bytes stream = CompressHelper::CompressBytes(data);
  const Bytes truncated(stream.begin(), stream.begin() + stream.size() / 2);
  Bytes out(data.size(), 0xAA);
  EXPECT_EQ(CompressHelper::InflateInto(truncated, out), InflateResult::kCorrupt);
  // The start is the real data; the part the stream never reached is zero, not stale.
  EXPECT_EQ(out.back(), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, out.begin()));
  for (const Bytes& junk : {Bytes{}, Bytes{0xFF, 0xFF, 0xFF}, Bytes(64, 0x07)}) {
    Bytes o(64, 0xAA);
    EXPECT_EQ(CompressHelper::InflateInto(junk, o), InflateResult::kCorrupt);
    EXPECT_EQ(o, Bytes(64, 0));
  }
}

TEST_F(PictureFilesTest, QuarterRoundTripAndPixelsSplitAcrossQuarters) {
  // 5 × 3 = 15 pixels: each quarter holds 15 bytes, so pixels straddle quarter files.
  std::vector<Color32> px(15);
  for (size_t i = 0; i < px.size(); ++i) {
    px[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i),
             static_cast<uint8_t>(255 - i)};
  }
  ASSERT_FALSE(WritePicture(dir_, "l-7.png", px));
  for (int k = 0; k < 4; ++k) {
    Bytes file;
    ASSERT_FALSE(engine::ReadWholeFile(dir_ / QuarterFileName("l-7.png", k), file));
    // Each file is exactly one raw deflate stream of its 15 bytes, nothing around it.
    const auto raw = Color32ArrayToByteArray(px);
    EXPECT_EQ(CompressHelper::DecompressBytes(file, 15),
              Bytes(raw.begin() + 15 * k, raw.begin() + 15 * (k + 1)));
  }
  const auto back = ReadPicture(dir_, "l-7.png", 15);
  EXPECT_FALSE(back.error);
  EXPECT_FALSE(back.damaged);
  EXPECT_EQ(back.pixels, px);
}

TEST_F(PictureFilesTest, FourQuartersOnFourThreads) {
  // As the page store and page load run them: one thread per quarter, into a folder that does
  // not exist yet, and back into one shared buffer.
  std::vector<Color32> px(40 * 30);
  for (size_t i = 0; i < px.size(); ++i) px[i] = {static_cast<uint8_t>(i), 1, 2, 3};
  const fs::path folder = dir_ / "File1";
  std::error_code results[4];
  std::vector<engine::StagedFile> staged(4);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      results[k] = StageQuarterFile(folder, "p1.png", RawBytesOf(std::span<const Color32>(px)), k,
                                    staged[k]);
    });
  }
  for (auto& t : threads) t.join();
  threads.clear();
  for (const auto& ec : results) ASSERT_FALSE(ec) << ec.message();
  ASSERT_FALSE(engine::CommitFileSet(folder, staged));
  std::vector<Color32> back(px.size(), Color32{7, 7, 7, 7});
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back(
        [&, k] { results[k] = ReadQuarterFile(folder, "p1.png", RawBytesOf(std::span(back)), k); });
  }
  for (auto& t : threads) t.join();
  for (const auto& ec : results) EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(back, px);
}

TEST_F(PictureFilesTest, AllEqualPictureStillWritesFourQuarters) {
  const std::vector<Color32> px(64 * 32, Color32{0, 0, 0, 0});
  ASSERT_FALSE(WritePicture(dir_, "p0.png", px));
  for (int k = 0; k < 4; ++k) {
    const fs::path f = dir_ / QuarterFileName("p0.png", k);
    ASSERT_TRUE(fs::exists(f));
    EXPECT_GT(fs::file_size(f), 0u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

TEST_F(PictureFilesTest, MissingOrDamagedQuarterReadsAsTransparent) {
  const std::vector<Color32> px(16, Color32{9, 9, 9, 9});
  ASSERT_FALSE(WritePicture(dir_, "l1.png", px));
  fs::remove(dir_ / "l1.png_2");
  std::ofstream(dir_ / "l1.png_3", std::ios::binary) << "not deflate";
  const auto back = ReadPicture(dir_, "l1.png", 16);
  EXPECT_TRUE(back.damaged);
  EXPECT_EQ(back.error, std::errc::no_such_file_or_directory);
  ASSERT_EQ(back.pixels.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(back.pixels[i], (i < 8 ? Color32{9, 9, 9, 9} : Color32{})) << i;
  }
  // A name that would leave the folder is refused before any file is touched.
  EXPECT_EQ(WritePicture(dir_, "../l1.png", px), std::errc::invalid_argument);
}

// A quarter file larger than any stream of the quarter's bytes is refused by its size, unread;
// below that bound, large (dense) quarter files are inflated as they are read, under the same
// length rule as small ones.
TEST_F(PictureFilesTest, OversizedQuarterFilesAreRefusedAndLargeOnesStream) {
  constexpr size_t kPixels = 1200 * 1000;  // quarters of 1.2 MB: noise deflates to more than 1 MB
  std::vector<Color32> noise(kPixels);
  uint32_t x = 99;
  for (auto& c : noise) {
    x = x * 1103515245u + 12345u;
    c = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x >> 4)};
  }
  ASSERT_FALSE(WritePicture(dir_, "l1.png", noise));
  ASSERT_GT(fs::file_size(dir_ / "l1.png_0"), kQuarterWholeReadBytes);
  auto back = ReadPicture(dir_, "l1.png", kPixels);
  EXPECT_FALSE(back.damaged);
  EXPECT_TRUE(back.pixels == noise);

  // The same picture read on a smaller screen: each stream holds more than its quarter and is
  // cut, as a whole read cuts it.
  std::vector<uint8_t> raw(kPixels * 4 - 40000);
  for (int k = 0; k < 4; ++k) {
    InflateResult r = InflateResult::kExact;
    ASSERT_FALSE(ReadQuarterFile(dir_, "l1.png", raw, k, &r));
    EXPECT_EQ(r, InflateResult::kCut);
    const auto q = QuarterOf(std::span<const uint8_t>(raw), k);
    EXPECT_TRUE(std::equal(q.begin(), q.end(),
                           RawBytesOf(std::span<const Color32>(noise)).begin() + kPixels * k));
  }

  // Cut off half way: what inflated is kept, the rest is zero.
  fs::resize_file(dir_ / "l1.png_2", fs::file_size(dir_ / "l1.png_2") / 2);
  back = ReadPicture(dir_, "l1.png", kPixels);
  EXPECT_TRUE(back.damaged);
  EXPECT_EQ(back.pixels[kPixels / 2 + 1000], noise[kPixels / 2 + 1000]);
  EXPECT_EQ(back.pixels[kPixels * 3 / 4 - 1], Color32{});

  // Far beyond the bound (a sparse file, so the test costs no disk): refused, nothing read.
  fs::resize_file(dir_ / "l1.png_1", 250u << 20);
  std::vector<uint8_t> small(4 * 100 * 100, 0xAA);
  InflateResult r = InflateResult::kExact;
  EXPECT_EQ(ReadQuarterFile(dir_, "l1.png", small, 1, &r), std::errc::file_too_large);
  EXPECT_EQ(r, InflateResult::kCorrupt);
  EXPECT_TRUE(
      std::all_of(small.begin() + 10000, small.begin() + 20000, [](uint8_t b) { return b == 0; }));
  // Just past the bound is too much as well; at the bound a file is read.
  fs::resize_file(dir_ / "l1.png_1", QuarterFileBound(10000) + 1);
  EXPECT_EQ(ReadQuarterFile(dir_, "l1.png", small, 1, &r), std::errc::file_too_large);
  fs::resize_file(dir_ / "l1.png_1", QuarterFileBound(10000));
  EXPECT_FALSE(ReadQuarterFile(dir_, "l1.png", small, 1, &r));
}

// A real kill -9 of a process that stores one picture over and over: whatever moment it dies,
// the next open finds the picture whole, old or new, and no file beside it.
TEST_F(PictureFilesTest, KilledWhileStoringLeavesAWholePicture) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "fork under ThreadSanitizer";
#endif
  constexpr size_t kPixels = 128 * 96;
  // Two versions that differ in every quarter; noise, so that writing takes a little while.
  std::vector<Color32> versions[2];
  std::mt19937 rng(7);
  for (int v = 0; v < 2; ++v) {
    versions[v].resize(kPixels);
    for (auto& c : versions[v])
      c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(v == 0 ? 10 : 200)};
  }
  ASSERT_FALSE(WritePicture(dir_, "l1.png", versions[0]));
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 1;; ++i) (void)WritePicture(dir_, "l1.png", versions[i % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * (round % 9)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // What opening the project does.
    ASSERT_FALSE(engine::RecoverFileSet(dir_));
    engine::RemoveLeftoverTemporaries(dir_);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
    const auto back = ReadPicture(dir_, "l1.png", kPixels);
    ASSERT_FALSE(back.damaged);
    EXPECT_TRUE(back.pixels == versions[0] || back.pixels == versions[1])
        << "a picture of quarters from two stores";
  }
}

// Only the quarter files of pictures out of the project go: the kept pictures' quarters, the
// project's other files, names that merely look alike, folders and links stay.
TEST_F(PictureFilesTest, RemovingPicturesNotKeptTouchesOnlyTheirQuarterFiles) {
  auto touch = [&](const std::string& name) { std::ofstream(dir_ / name) << "x"; };
  const std::vector<std::string> stay = {
      "p1.png_0",     "p1.png_1",        "p1.png_2", "p1.png_3",         "l-7.png_0", "p2.png_4",
      "p2.png_0.tmp", "P_thumbnail.png", ".nomedia", "projectInfo.data", "png_0",     "p2.png_",
  };
  const std::vector<std::string> go = {"p2.png_0", "p2.png_1", "p2.png_2", "p2.png_3", "l3.png_2"};
  for (const auto& n : stay) touch(n);
  for (const auto& n : go) touch(n);
  fs::create_directory(dir_ / "p9.png_0");
  fs::create_symlink(dir_ / "p1.png_0", dir_ / "p5.png_1");

  EXPECT_EQ(RemovePicturesNotIn(dir_, {"p1.png", "l-7.png"}), go.size());
  for (const auto& n : stay) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
  for (const auto& n : go) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir_ / "p9.png_0"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "p5.png_1"));
  EXPECT_EQ(RemovePicturesNotIn(dir_ / "missing", {}), 0u);
}

}  // namespace
}  // namespace pomelu
