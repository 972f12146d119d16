// The pool of picture memory: a block comes back all zero whatever was written into it before,
// the pool keeps only a few blocks, and none once no frame has asked for one for a while.
#include "engine/render/surface_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {
namespace {

bool AllZero(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

TEST(SurfacePool, ReusedMemoryIsClearedAndTheRestGoesBack) {
  // A size no other test of this process uses, so the counts are this test's own.
  constexpr size_t kBytes = 3 * 4096 * 7;
  std::vector<void*> blocks;
  for (size_t i = 0; i < surface_pool::kMostKept + 2; ++i) {
    void* b = surface_pool::Take(kBytes, i % 2 == 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllZero(b, kBytes));
    std::memset(b, 0xA5, kBytes);  // a picture drawn into it
    blocks.push_back(b);
  }
  const auto before = surface_pool::counts();
  for (void* b : blocks) surface_pool::Give(b, kBytes);
  surface_pool::WaitIdle();
  EXPECT_LE(surface_pool::counts().kept, surface_pool::kMostKept);

  // Blocks of another size are never handed out for this one.
  void* other = surface_pool::Take(kBytes + 4096, false);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(surface_pool::counts().fresh, before.fresh + 1);
  surface_pool::Give(other, kBytes + 4096);

  for (size_t i = 0; i < surface_pool::kMostKept; ++i) {
    void* b = surface_pool::Take(kBytes, false);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllZero(b, kBytes)) << "block " << i << " came back with an old picture";
    blocks[i] = b;
  }
  EXPECT_GT(surface_pool::counts().reused, before.reused);
  for (size_t i = 0; i < surface_pool::kMostKept; ++i) surface_pool::Give(blocks[i], kBytes);
  surface_pool::WaitIdle();
}

// Kept blocks that no frame asks for go back to the system after the quiet frames, counted anew
// by every block taken or given back; a block taken afterwards is fresh memory, all zero.
TEST(SurfacePool, KeptBlocksGoBackAfterQuietFrames) {
  constexpr size_t kBytes = 5 * 4096 * 3;
  void* a = surface_pool::Take(kBytes, true);
  void* b = surface_pool::Take(kBytes, false);
  ASSERT_TRUE(a && b);
  std::memset(a, 0x5A, kBytes);
  surface_pool::Give(a, kBytes);
  surface_pool::WaitIdle();
  const size_t kept = surface_pool::counts().kept;
  ASSERT_GT(kept, 0u);
  for (size_t i = 0; i + 1 < surface_pool::kQuietFramesBeforeRelease; ++i)
    surface_pool::FrameEnded();
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, kept) << "released before the quiet frames were over";
  // A block given back starts the count again.
  surface_pool::Give(b, kBytes);
  for (size_t i = 0; i + 1 < surface_pool::kQuietFramesBeforeRelease; ++i)
    surface_pool::FrameEnded();
  surface_pool::WaitIdle();
  EXPECT_GT(surface_pool::counts().kept, 0u);
  const size_t released = surface_pool::counts().released;
  surface_pool::FrameEnded();
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, 0u);
  EXPECT_GT(surface_pool::counts().released, released);
  void* c = surface_pool::Take(kBytes, false);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(AllZero(c, kBytes));
  surface_pool::Give(c, kBytes);
  surface_pool::WaitIdle();
}

// While the user touches, the kept blocks stay for the turn that may follow and the heap is left
// alone (its trim holds the heap's lock for milliseconds); frames without a touch then give the
// blocks back and trim the heap, once.
TEST(SurfacePool, NothingGoesBackWhileTheUserTouches) {
  constexpr size_t kBytes = 11 * 4096;
  surface_pool::Give(surface_pool::Take(kBytes, false), kBytes);
  surface_pool::WaitIdle();
  const size_t trims = surface_pool::counts().trims, kept = surface_pool::counts().kept;
  ASSERT_GT(kept, 0u);
  for (size_t i = 0; i < 2 * surface_pool::kQuietFramesBeforeRelease; ++i)
    surface_pool::FrameEnded(i % 2 == 0);  // a touch every other frame
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, kept);
  EXPECT_EQ(surface_pool::counts().trims, trims);
  for (size_t i = 0; i < 2 * surface_pool::kQuietFramesBeforeRelease; ++i)
    surface_pool::FrameEnded(false);
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, 0u);
  EXPECT_EQ(surface_pool::counts().trims, trims + 1);
}

// The user comes back after the kept blocks went: the first touched frame has one block of that
// size made resident again, so the turn that follows takes it instead of a fresh mapping; a later
// touch makes no more.
TEST(SurfacePool, ATouchAfterTheBlocksWentMakesOneReadyAgain) {
  constexpr size_t kBytes = 9 * 4096 * 3;
  surface_pool::Give(surface_pool::Take(kBytes, false), kBytes);
  surface_pool::WaitIdle();
  for (size_t i = 0; i < surface_pool::kQuietFramesBeforeRelease; ++i) surface_pool::FrameEnded();
  surface_pool::WaitIdle();
  ASSERT_EQ(surface_pool::counts().kept, 0u);
  surface_pool::FrameEnded(true);
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, 1u);
  surface_pool::FrameEnded(true);
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, 1u);
  const size_t reused = surface_pool::counts().reused;
  void* turn = surface_pool::Take(kBytes, false);
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(surface_pool::counts().reused, reused + 1);
  EXPECT_TRUE(AllZero(turn, kBytes));
  surface_pool::Give(turn, kBytes);
  surface_pool::WaitIdle();
}

// Pictures asked for together get one spare block made beside them, not one each.
TEST(SurfacePool, PicturesAskedForTogetherGetOneSpare) {
  constexpr size_t kBytes = 7 * 4096 * 3;
  surface_pool::Give(surface_pool::Take(kBytes, false), kBytes);  // the pool's thread runs
  surface_pool::WaitIdle();
  for (size_t i = 0; i < surface_pool::kQuietFramesBeforeRelease; ++i) surface_pool::FrameEnded();
  surface_pool::WaitIdle();
  ASSERT_EQ(surface_pool::counts().kept, 0u);
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(surface_pool::Take(kBytes, false));
  surface_pool::WaitIdle();
  EXPECT_EQ(surface_pool::counts().kept, 1u);
  for (void* b : blocks) surface_pool::Give(b, kBytes);
  surface_pool::WaitIdle();
}

}  // namespace
}  // namespace engine
