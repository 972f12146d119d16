// The watch over the file layer: it sees the file work of the thread that runs a frame, and only
// that: not work outside a frame, not work marked as start-up or quit, not another thread's, and
// nothing once it is disarmed.
#include "engine/platform/file_access.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/platform/atomic_file.h"
#include "engine/platform/latest_file_writer.h"
#include "engine/platform/preferences.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

TEST(FileAccess, TheWatchSeesOnlyTheFramesOwnFileWork) {
  testing::TempDir dir;
  const auto file = dir.path() / "a.bin";
  const std::vector<uint8_t> bytes = {1, 2, 3};
  std::vector<uint8_t> got;
  MainThreadFileWatch watch;
  auto seen = [&] { return watch.accesses().size(); };

  ASSERT_FALSE(WriteFileAtomic(file, bytes));  // outside a frame
  EXPECT_EQ(seen(), 0u);
  {
    FrameScope frame;
    {
      OutsideFrame startUp;
      EXPECT_FALSE(ReadWholeFile(file, got));
    }
    EXPECT_EQ(seen(), 0u);
    // Another thread's work, even during the frame, and a background writer's.
    std::thread([&] { EXPECT_FALSE(ReadWholeFile(file, got)); }).join();
    {
      LatestFileWriter writer("test");
      writer.Write(file, bytes);
    }
    EXPECT_EQ(seen(), 0u);

    // The frame's own: a read and a crash-safe write, each part named.
    EXPECT_FALSE(ReadWholeFile(file, got));
    ASSERT_FALSE(WriteFileAtomic(file, bytes));
  }
  std::set<FileOp> ops;
  for (const auto& a : watch.accesses()) ops.insert(a.op);
  for (FileOp op : {FileOp::kOpen, FileOp::kRead, FileOp::kWrite, FileOp::kFlush, FileOp::kRename})
    EXPECT_TRUE(ops.count(op)) << FileOpName(op);
  EXPECT_EQ(watch.accesses().front().path, file.string());
}

TEST(FileAccess, AHandlerHearsEachAccessAndADisarmedWatchNothing) {
  testing::TempDir dir;
  std::vector<uint8_t> got;
  int heard = 0;
  {
    MainThreadFileWatch watch([&](const MainThreadFileWatch::Access& a) {
      ++heard;
      EXPECT_EQ(a.op, FileOp::kCreateFolder);
    });
    FrameScope frame;
    EXPECT_FALSE(CreateDirectories(dir.path() / "x"));
  }
  EXPECT_EQ(heard, 1);
  FrameScope frame;
  EXPECT_FALSE(CreateDirectories(dir.path() / "y"));  // no watch: nothing heard
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Preferences are written by their own thread, into a folder made when missing, and read back
// when made again; a change in a frame does no file work there.
TEST(FileAccess, PreferencesAreWrittenOffTheFrameAndReadBack) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "settings" / "prefs.txt").string();
  {
    Preferences prefs(path);
    MainThreadFileWatch watch;
    FrameScope frame;
    prefs.SetInt("strip", 1);
    prefs.SetFloat("speed", 0.5f);
    prefs.Save();
    prefs.SetInt("strip", 0);
    prefs.Save();
    EXPECT_TRUE(watch.accesses().empty());
    OutsideFrame quit;
    prefs.FinishWrites();
  }
  Preferences again(path);
  EXPECT_EQ(again.GetInt("strip", 7), 0);
  EXPECT_FLOAT_EQ(again.GetFloat("speed"), 0.5f);
}

}  // namespace
}  // namespace engine
