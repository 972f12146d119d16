// The writer of a file's latest content: a burst of writes ends with the newest on storage, the
// writing is registered background work, and the owner's end loses nothing given.
#include "engine/platform/latest_file_writer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

std::vector<uint8_t> Read(const std::filesystem::path& p) {
  std::vector<uint8_t> out;
  EXPECT_FALSE(ReadWholeFile(p, out)) << p;
  return out;
}

TEST(LatestFileWriter, ABurstEndsWithTheNewestOnStorageAndNoFlushOnTheCaller) {
  testing::TempDir tmp{"pomelu_latest_"};
  const auto file = tmp.path() / "f";
  const uint64_t flushes = FlushesOnThisThread();
  {
    LatestFileWriter w("test file");
    for (uint8_t i = 1; i <= 50; ++i) w.Write(file, {i, i});
    EXPECT_EQ(FlushesOnThisThread(), flushes);
    // A settle waits for the writing: then the newest is there.
    ASSERT_TRUE(background_work::Settle(std::chrono::seconds(10)));
    EXPECT_EQ(Read(file), (std::vector<uint8_t>{50, 50}));
    w.Write(file, {7});  // given just before the end: still written
  }
  EXPECT_EQ(Read(file), (std::vector<uint8_t>{7}));
  EXPECT_EQ(FlushesOnThisThread(), flushes);
}

// The newest of one file never takes the place of what another file was given: a removal
// pending for one file survives the writes of another (a journal ended while the next project's
// begins).
TEST(LatestFileWriter, EachFileEndsWithItsOwnNewest) {
  testing::TempDir tmp{"pomelu_latest_"};
  const auto a = tmp.path() / "a", b = tmp.path() / "b";
  {
    LatestFileWriter w("test file");
    for (int round = 0; round < 20; ++round) {
      w.Write(a, {1});
      w.Remove(a);
      w.Write(b, {uint8_t(round)});
    }
  }
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(Read(b), (std::vector<uint8_t>{19}));
}

}  // namespace
}  // namespace engine
