// The resident-memory figures of the process, read while the test takes and gives back memory.
#include "engine/platform/process_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace engine {
namespace {

constexpr uint64_t kMB = 1 << 20;

TEST(ProcessMemory, PeakFollowsMemoryTouchedAndStartsAnewWhenReset) {
  const ProcessMemory before = ReadProcessMemory();
  ASSERT_GT(before.residentBytes, 0u);
  EXPECT_GE(before.peakResidentBytes, before.residentBytes);
  {
    // Large enough to be mapped on its own, so that freeing it gives it back to the system.
    auto block = std::make_unique<char[]>(64 * kMB);
    std::memset(block.get(), 1, 64 * kMB);
    const ProcessMemory held = ReadProcessMemory();
    EXPECT_GE(held.residentBytes, before.residentBytes + 60 * kMB);
    EXPECT_GE(held.peakResidentBytes, held.residentBytes);
  }
  const ProcessMemory after = ReadProcessMemory();
  EXPECT_LT(after.residentBytes + 32 * kMB, after.peakResidentBytes) << "the peak stays";
  if (!ResetPeakResident()) GTEST_SKIP() << "the system cannot reset the peak";
  const ProcessMemory reset = ReadProcessMemory();
  EXPECT_LT(reset.peakResidentBytes + 32 * kMB, after.peakResidentBytes);
  EXPECT_GE(reset.peakResidentBytes, reset.residentBytes);
}

// A worker that made and dropped a picture-sized buffer (a thumbnail's read, the onion skin's)
// leaves none of it resident once it is freed: a worker's heap is shrunk only when a block is
// freed in it, and only down to the top it may keep.
TEST(ProcessMemory, WorkerHeapGivesAFreedPictureBack) {
  LimitHeapPools();
  constexpr size_t kPicture = 16 * kMB;  // kept in the worker's heap, not mapped on its own
  const uint64_t before = ReadProcessMemory().residentBytes;
  uint64_t held = 0;
  std::thread worker([&] {
    auto* block = static_cast<char*>(std::malloc(kPicture));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kPicture);
    asm volatile("" : : "r"(block) : "memory");  // written and freed, not left out
    held = ReadProcessMemory().residentBytes;
    std::free(block);
  });
  worker.join();
  ASSERT_GE(held, before + kPicture - kMB) << "the block was not resident";
  EXPECT_LT(ReadProcessMemory().residentBytes, before + kHeapTopKept + 2 * kMB);
}

}  // namespace
}  // namespace engine
