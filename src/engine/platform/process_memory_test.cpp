// The resident-memory figures of the process, read while the test takes and gives back memory.
#include "engine/platform/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

}  // namespace
}  // namespace engine
