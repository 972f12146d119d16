// Process-wide heap settings, made once at start-up before any thread runs, and the process's
// resident memory as the kernel counts it (for benchmarks and diagnostics). Any thread.
#pragma once

#include <cstdint>

namespace engine {

// Pictures (9 MB each at 1080x2160) are taken when a page is loaded and given back when it is
// stored, many times in a session. These settings keep such blocks in the main heap for reuse,
// so that loading a page does not pay a page fault per 4 KB and a long animation does not grow
// the process: the picture memory is taken on the main thread (worker threads fill it), and the
// large short-lived buffers of worker threads are mapped and unmapped on their own
// (BigBlockAllocator), so that no per-thread heap pool keeps them.
void LimitHeapPools();

struct ProcessMemory {
  uint64_t residentBytes = 0;      // resident now (VmRSS)
  uint64_t peakResidentBytes = 0;  // the most resident at any time so far (VmHWM)
};

// Both figures from /proc/self/status; zeros where the system does not tell them.
ProcessMemory ReadProcessMemory();

// Starts the peak anew from what is resident now, so that a later ReadProcessMemory() gives the
// peak of what came after. False where the system cannot (the peak then still counts from the
// start of the process).
bool ResetPeakResident();

}  // namespace engine
