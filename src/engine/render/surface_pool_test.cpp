// The pool of picture memory: a block comes back all zero whatever was written into it before,
// and the pool keeps only a few blocks.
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

}  // namespace
}  // namespace engine
