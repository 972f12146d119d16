// Process-wide heap settings, made once at start-up before any thread runs, and the process's
// resident memory as the kernel counts it (for benchmarks and diagnostics). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Pictures (9 MB each at 1080x2160) are taken when a page is loaded and given back when it is
// stored, many times in a session. These settings keep such blocks in the heap for reuse rather
// than mapped one by one, and give a heap's free top back to the system once it outgrows
// kHeapTopKept (the pool of picture memory, surface_pool.h, holds the pictures of the frames;
// large short-lived buffers of worker threads are mapped on their own, BigBlockAllocator).
void LimitHeapPools();
// The most free memory a heap keeps at its top under LimitHeapPools(), a worker's heap too.
inline constexpr size_t kHeapTopKept = size_t(256) << 10;

struct ProcessMemory {
  uint64_t residentBytes = 0;      // resident now (VmRSS)
  uint64_t peakResidentBytes = 0;  // the most resident at any time so far (VmHWM)
};

// Both figures from /proc/self/status; zeros where the system does not tell them.
ProcessMemory ReadProcessMemory();

// Where the resident memory is, by kind of mapping (from /proc/self/smaps), with what the heap
// itself says it holds (mallinfo2). For benchmarks: the parts tell what a figure is made of.
struct MemoryBreakdown {
  uint64_t heapBytes = 0;        // the main heap ([heap]) and the other heap arenas, resident
  uint64_t bigAnonBytes = 0;     // anonymous mappings of 4 MB and more (pictures, pool blocks)
  uint64_t smallAnonBytes = 0;   // other anonymous mappings (thread stacks, small maps)
  uint64_t fileBytes = 0;        // mapped files: the program, its libraries, fonts
  uint64_t stackBytes = 0;       // the main thread's stack
  uint64_t bigAnonMappings = 0;  // how many of the big mappings have resident pages
  // mallinfo2: bytes in use in the heap, free but held by it, and in its own big mappings.
  uint64_t heapInUse = 0, heapFree = 0, heapMapped = 0;
};
MemoryBreakdown ReadMemoryBreakdown();

// Starts the peak anew from what is resident now, so that a later ReadProcessMemory() gives the
// peak of what came after. False where the system cannot (the peak then still counts from the
// start of the process).
bool ResetPeakResident();

}  // namespace engine
