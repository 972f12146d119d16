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

}  // namespace
}  // namespace engine
