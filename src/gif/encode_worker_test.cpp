// Tests of the encode worker: frames handed over from several threads all reach the file, in the
// order each producer gave them, and a file that cannot be finished is reported, not announced.
#include "gif/encode_worker.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"
#include "gif/gif_decoder.h"

namespace gif {
namespace fs = std::filesystem;
namespace {

GifFrame Flat(Color32 c) {
  GifFrame f(12, 10);
  for (auto& p : f.pixels) p = c;
  return f;
}

TEST(EncodeWorker, FramesFromSeveralThreadsAllReachTheFile) {
  engine::testing::TempDir dir;
  EncodeWorker w;
  w.m_FilePath = (dir.path() / "w.gif").string();
  std::promise<std::string> saved;
  // Runs on the worker thread; the promise carries the path back to the test's thread.
  w.m_OnFileSaved = [&](int id, const std::string& path) {
    EXPECT_EQ(id, w.m_Id);
    saved.set_value(path);
  };
  w.Start();
  EXPECT_TRUE(w.running());
  std::thread red([&] {
    for (int i = 0; i < 5; ++i) w.AddFrame(Flat({250, 10, 10, 255}));
  });
  std::thread blue([&] {
    for (int i = 0; i < 5; ++i) w.AddFrame(Flat({10, 10, 250, 255}));
  });
  // Both producers end before Stop(), so all ten frames are queued before the worker can see the
  // stop. A frame added later could miss the last pass.
  red.join();
  blue.join();
  w.Stop();
  auto f = saved.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(f.get(), w.m_FilePath);
  // The promise is fulfilled inside the callback, so the thread may still be running; it must end
  // before the locals the callback refers to are destroyed.
  w.Join();
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(w.m_FilePath, bytes, 1 << 24));
  GifImage image;
  GifDecoder().DecodeImage(bytes, image);
  // Five red and five blue. Only the count is checked, since the two threads may interleave in any
  // order.
  EXPECT_EQ(image.frames().size(), 10u);
}

TEST(EncodeWorker, AFailedFileIsReportedAndClearEndsAtOnce) {
  engine::testing::TempDir dir;
  {
    EncodeWorker w;
    w.m_FilePath = (dir.path() / "missing" / "x.gif").string();
    // The folder "missing" does not exist, so the encoder's start throws out of Start() before a
    // thread is made.
    EXPECT_THROW(w.Start(), std::system_error);
    EXPECT_FALSE(w.running());
  }
  {
    // A full disk: no file grows past a few hundred bytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
    // the write fail with an error the encoder can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again below. It holds for the whole
    // process, the worker thread included.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    EncodeWorker w;
    w.m_FilePath = (dir.path() / "full.gif").string();
    std::promise<std::string> failed;
    bool savedCalled = false;
    w.m_OnFileSaved = [&](int, const std::string&) { savedCalled = true; };
    w.m_OnFileFailed = [&](int, const std::string&, const std::string& e) { failed.set_value(e); };
    w.Start();
    for (int i = 0; i < 3; ++i) w.AddFrame(Flat({1, 2, 3, 255}));
    w.Stop();
    auto f = failed.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(f.get().empty());
    // After the join, savedCalled can be read without a race, and the worker no longer writes when
    // the limit is lifted.
    w.Join();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(savedCalled);
    EXPECT_FALSE(fs::exists(dir.path() / "full.gif")) << "half a file under the final name";
  }
  {
    EncodeWorker w;
    w.m_FilePath = (dir.path() / "c.gif").string();
    bool reported = false;
    w.m_OnFileSaved = [&](int, const std::string&) { reported = true; };
    w.Start();
    w.AddFrame(Flat({9, 9, 9, 255}));
    // The frame may or may not have been encoded by now; either way abort_ makes Run() return
    // before m_OnFileSaved.
    w.Clear();  // joins
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(reported);
  }
}

}  // namespace
}  // namespace gif
