// The MP4 writer read back through the decoder: one frame per picture at the given rate, H.264
// in yuv420p, each frame close to its own picture; odd sizes; failures leave no file behind.
#include "video/mp4_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/testing/temp_dir.h"
#include "video/mp4_reader.h"

namespace pomelu::video {
namespace {

namespace fs = std::filesystem;
using engine::Color32;

// Picture i: white paper with a coloured band whose height and colour depend on i.
std::vector<Color32> Page(int w, int h, int i) {
  static const Color32 kInk[] = {{20, 20, 20, 255}, {200, 30, 30, 255}, {30, 160, 60, 255},
                                 {40, 60, 200, 255}, {240, 200, 20, 255}};
  std::vector<Color32> p(size_t(w) * h, Color32{255, 255, 255, 255});
  const int y0 = (h * (i % 5)) / 6, y1 = y0 + h / 6;
  for (int y = y0; y < y1; ++y)
    for (int x = w / 8; x < w - w / 8; ++x) p[size_t(y) * w + x] = kInk[i % 5];
  return p;
}

// Mean absolute difference per channel over the decoded area (the top-left w × h of `page`).
double MeanError(const std::vector<Color32>& page, int pageW, const std::vector<Color32>& got,
                 int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color32 a = page[size_t(y) * pageW + x], b = got[size_t(y) * w + x];
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  return sum / (3.0 * w * h);
}

TEST(Mp4Encoder, EveryPictureIsOneFrameAtTheRateAndDecodesToItself) {
  struct Case {
    int w, h, fpsNum, fpsDen, pages;
  };
  // Even and odd sizes (an odd one loses a column and a row), whole and fractional rates.
  for (Case c : {Case{120, 240, 10, 1, 7}, Case{121, 241, 5, 2, 3}, Case{64, 96, 25, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    engine::testing::TempDir dir;
    const std::string path = (dir.path() / "a.mp4").string();
    std::vector<std::vector<Color32>> pages;
    {
      Mp4Encoder enc;
      enc.Start(path, c.w, c.h, c.fpsNum, c.fpsDen);
      for (int i = 0; i < c.pages; ++i) {
        pages.push_back(Page(c.w, c.h, i));
        enc.AddFrame(pages.back().data());
      }
      enc.Finish();
    }
    EXPECT_FALSE(fs::exists(path + ".partial"));
    DecodedVideo v = ReadVideoFile(path);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.pixelFormat, "yuv420p");
    EXPECT_EQ(v.width, c.w & ~1);
    EXPECT_EQ(v.height, c.h & ~1);
    EXPECT_EQ(int64_t(v.fpsNum) * c.fpsDen, int64_t(c.fpsNum) * v.fpsDen);
    ASSERT_EQ(int(v.frames.size()), c.pages);
    for (int i = 0; i < c.pages; ++i) {
      EXPECT_NEAR(v.frameTimes[size_t(i)], double(i) * c.fpsDen / c.fpsNum, 1e-3) << i;
      const double own = MeanError(pages[size_t(i)], c.w, v.frames[size_t(i)], v.width, v.height);
      EXPECT_LT(own, 2.0) << "frame " << i;
      // And it is not some other picture.
      if (c.pages > 1) {
        const auto& other = pages[size_t((i + 1) % c.pages)];
        EXPECT_GT(MeanError(other, c.w, v.frames[size_t(i)], v.width, v.height), 4 * own + 1);
      }
    }
    // Row 0 is the bottom both ways: the first band of picture 0 lies in the lowest rows.
    EXPECT_LT(v.frames[0][size_t(2) * v.width + c.w / 2].r, 80);
    EXPECT_GT(v.frames[0][size_t(v.height - 3) * v.width + c.w / 2].r, 200);
  }
}

TEST(Mp4Encoder, AnUnwritablePlaceFailsWithItsNameAndLeavesNothing) {
  engine::testing::TempDir dir;
  const std::string path = (dir.path() / "no" / "such" / "a.mp4").string();
  Mp4Encoder enc;
  try {
    enc.Start(path, 32, 32, 10, 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadVideoFile(path), std::runtime_error);
}

TEST(Mp4Encoder, ARelativeNameThatReadsLikeAUrlStaysAFileName) {
  engine::testing::TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    Mp4Encoder enc;
    enc.Start("pipe:1.mp4", 32, 32, 10, 1);
    std::vector<Color32> p = Page(32, 32, 0);
    enc.AddFrame(p.data());
    enc.Finish();
  }
  const size_t frames = ReadVideoFile("pipe:1.mp4").frames.size();
  fs::current_path(before);
  EXPECT_EQ(frames, 1u);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "pipe:1.mp4"));
}

TEST(Mp4Encoder, AnUnfinishedFileIsDroppedAndAnEarlierOneKept) {
  engine::testing::TempDir dir;
  const fs::path path = dir.path() / "a.mp4";
  std::ofstream(path) << "earlier";
  {
    Mp4Encoder enc;
    enc.Start(path.string(), 32, 32, 10, 1);
    std::vector<Color32> p = Page(32, 32, 0);
    enc.AddFrame(p.data());
  }  // never finished
  EXPECT_FALSE(fs::exists(path.string() + ".partial"));
  EXPECT_EQ(fs::file_size(path), 7u);
}

}  // namespace
}  // namespace pomelu::video
