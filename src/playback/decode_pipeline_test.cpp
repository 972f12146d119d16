// Tests of the decode pipeline's four workers on stored pictures: page order with wrapping, the
// bound of four queued pictures, a stop that ends every worker wherever it waits, and a page
// whose quarter is missing or damaged. Waits are on the workers' progress with a generous
// deadline, never a fixed sleep.
#include "playback/decode_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"

namespace pomelu::playback {
namespace {

namespace fs = std::filesystem;
constexpr int kW = 16, kH = 12;

// Waits until `done` holds, at most 30 s; false when it never did.
bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A project folder of `n` pages; page i is a flat picture whose red channel is 10 × (i + 1) and
// whose green channel varies along the picture (so that every quarter differs).
struct Pages {
  explicit Pages(int n) : folder(root.path() / "File1") {
    for (int i = 0; i < n; ++i) {
      std::vector<engine::Color32> px(size_t(kW) * kH);
      for (size_t k = 0; k < px.size(); ++k) px[k] = {uint8_t(10 * (i + 1)), uint8_t(k), 7, 255};
      names.push_back("p");
      names.back() += std::to_string(i);
      names.back() += ".png";
      EXPECT_FALSE(WritePicture(folder, names.back(), px));
    }
  }
  engine::testing::TempDir root;
  fs::path folder;
  std::vector<std::string> names;
};

int PageOf(const Picture& p) {
  return p.empty() || p[0].a == 0 ? -1 : p[0].r / 10 - 1;
}

TEST(PlaybackPipeline, PicturesComeInPageOrderAndWrap) {
  for (int pages : {1, 3}) {
    SCOPED_TRACE(pages);
    Pages proj(pages);
    DecodePipeline pipe;
    pipe.Start(proj.folder, proj.names, kW * kH);
    for (int i = 0; i < 2 * pages + 2; ++i) {
      Picture p;
      ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
      ASSERT_EQ(p.size(), size_t(kW * kH));
      EXPECT_EQ(PageOf(p), i % pages) << "picture " << i;
      EXPECT_EQ(p[kW * kH - 1].g, uint8_t(kW * kH - 1));  // the last quarter is this page's
      pipe.Recycle(std::move(p));
    }
    EXPECT_EQ(pipe.damagedPages(), 0);
  }
}

TEST(PlaybackPipeline, TheQueueNeverHoldsMoreThanFour) {
  Pages proj(6);
  DecodePipeline pipe;
  pipe.Start(proj.folder, proj.names, kW * kH);
  ASSERT_TRUE(WaitFor([&] { return pipe.QueueCount() == DecodePipeline::kQueueMax; }));
  // The workers now wait for room; however long they are left, the queue stays at four.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_LE(pipe.QueueCount(), DecodePipeline::kQueueMax);
    std::this_thread::yield();
  }
  // Taking makes room for exactly the next page in order.
  Picture p;
  ASSERT_TRUE(pipe.TryTake(p));
  EXPECT_EQ(PageOf(p), 0);
  ASSERT_TRUE(WaitFor([&] { return pipe.QueueCount() == DecodePipeline::kQueueMax; }));
  for (int want = 1; want <= 4; ++want) {
    ASSERT_TRUE(pipe.TryTake(p));
    EXPECT_EQ(PageOf(p), want);
  }
}

TEST(PlaybackPipeline, StoppingEndsEveryWorkerWhereverItWaits) {
  Pages proj(3);
  // Stopped at once (workers still reading), with a full queue (all four wait for room), and
  // while the pictures are taken as fast as they come.
  for (int moment = 0; moment < 3; ++moment) {
    SCOPED_TRACE(moment);
    DecodePipeline pipe;
    pipe.Start(proj.folder, proj.names, kW * kH);
    EXPECT_TRUE(pipe.play_flag());
    if (moment == 1) {
      ASSERT_TRUE(WaitFor([&] { return pipe.QueueCount() == 4; }));
    }
    if (moment == 2) {
      Picture p;
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
    }
    pipe.Stop();
    EXPECT_FALSE(pipe.play_flag());
    EXPECT_EQ(pipe.QueueCount(), 0u);
    ASSERT_TRUE(WaitFor([&] { return pipe.RunningWorkers() == 0; }));
    pipe.Join();
    // Nothing comes after the stop.
    Picture p;
    EXPECT_FALSE(pipe.Take(p, std::chrono::milliseconds(0)));
  }
  // A new run after a stop starts again at page 0 with an empty queue.
  DecodePipeline pipe;
  pipe.Start(proj.folder, proj.names, kW * kH);
  Picture p;
  ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
  ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
  pipe.Stop();
  pipe.Start(proj.folder, proj.names, kW * kH);
  ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
  EXPECT_EQ(PageOf(p), 0);
}

TEST(PlaybackPipeline, AMissingOrDamagedQuarterGivesATransparentPage) {
  Pages proj(3);
  fs::remove(proj.folder / QuarterFileName(proj.names[1], 2));
  std::ofstream(proj.folder / QuarterFileName(proj.names[2], 0), std::ios::binary) << "not deflate";
  DecodePipeline pipe;
  pipe.Start(proj.folder, proj.names, kW * kH);
  Picture p;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30))) << i;
    if (i % 3 == 0) {
      EXPECT_EQ(PageOf(p), 0);
    } else {
      for (auto c : p) ASSERT_EQ(c, engine::Color32{}) << "picture " << i;
    }
  }
  EXPECT_EQ(pipe.damagedPages(), 2);  // each page once, however often it was read
  // A folder that is not a plain name reads nothing, but the workers still deliver and stop.
  DecodePipeline bad;
  bad.Start(proj.root.path() / "..", proj.names, kW * kH);
  ASSERT_TRUE(bad.Take(p, std::chrono::seconds(30)));
  EXPECT_EQ(PageOf(p), -1);
}

// For an export: pictures come on white paper, a damaged one white.
TEST(PlaybackPipeline, OnPaperPicturesComeFlattenedAndADamagedOneWhite) {
  engine::testing::TempDir root;
  const fs::path folder = root.path() / "File1";
  std::vector<engine::Color32> px(size_t(kW) * kH);
  for (size_t k = 0; k < px.size(); ++k)
    px[k] = {uint8_t(k), 40, 200, uint8_t(k % 3 == 0 ? 0 : k % 3 == 1 ? 128 : 255)};
  ASSERT_FALSE(WritePicture(folder, "a.png", px));
  ASSERT_FALSE(WritePicture(folder, "b.png", px));
  fs::remove(folder / QuarterFileName("b.png", 3));
  std::vector<engine::Color32> want = px;
  FlattenOnPaper(want);
  DecodePipeline pipe;
  pipe.Start(folder, {"a.png", "b.png"}, kW * kH, true);
  EXPECT_TRUE(pipe.onPaper());
  Picture p;
  ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
  EXPECT_EQ(p, want);
  ASSERT_TRUE(pipe.Take(p, std::chrono::seconds(30)));
  for (auto c : p) ASSERT_EQ(c, (engine::Color32{255, 255, 255, 255}));
}

}  // namespace
}  // namespace pomelu::playback
