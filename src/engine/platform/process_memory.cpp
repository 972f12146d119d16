#include "engine/platform/process_memory.h"

#include <malloc.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace engine {

void LimitHeapPools() {
  // Picture-sized blocks stay in the heap and are reused from there rather than mapped and
  // unmapped one by one (a page fault per 4 KB on every use).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // Free memory at the top of a heap beyond this goes back to the system when a block is freed.
  // A worker thread's heap (the thumbnails' reads, the onion skin's) is shrunk only then: the
  // quiet frames' malloc_trim reaches the free blocks inside every heap, but the top of the main
  // one only. A threshold above what a worker's heap can hold (it was 128 MB) kept the last
  // picture each worker had freed resident for the rest of the run; this one leaves each heap
  // at most a few pages of slack.
  mallopt(M_TRIM_THRESHOLD, int(kHeapTopKept));
}

namespace {

// "VmRSS:     1234 kB" → 1234 × 1024.
bool KilobytesField(const std::string& line, const char* name, uint64_t& bytes) {
  const size_t n = std::strlen(name);
  if (line.compare(0, n, name) != 0) return false;
  bytes = std::strtoull(line.c_str() + n, nullptr, 10) * 1024;
  return true;
}

}  // namespace

ProcessMemory ReadProcessMemory() {
  ProcessMemory m;
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    KilobytesField(line, "VmRSS:", m.residentBytes) ||
        KilobytesField(line, "VmHWM:", m.peakResidentBytes);
  return m;
}

MemoryBreakdown ReadMemoryBreakdown() {
  MemoryBreakdown b;
  std::ifstream in("/proc/self/smaps");
  // A mapping's header line ("start-end perms offset dev inode [path]"), then its fields.
  enum class Kind { kHeap, kBigAnon, kSmallAnon, kFile, kStack } kind = Kind::kSmallAnon;
  uint64_t size = 0, arenaReserve = 64ull << 20;
  bool anon = true;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      const uint64_t start = std::strtoull(line.c_str(), nullptr, 16);
      const uint64_t end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
      size = end - start;
      // The sixth field, the path, when there is one.
      size_t at = 0;
      for (int field = 0; field < 5 && at != std::string::npos; ++field)
        at = line.find_first_not_of(' ', line.find(' ', at));
      const std::string path = at == std::string::npos ? std::string() : line.substr(at);
      anon = path.empty();
      if (path == "[heap]")
        kind = Kind::kHeap;
      else if (path == "[stack]")
        kind = Kind::kStack;
      else if (!anon && path[0] != '[')
        kind = Kind::kFile;
      // The heap arenas of other threads are reserved 64 MB at a time, aligned to it.
      else if (anon && size <= arenaReserve && start % arenaReserve == 0)
        kind = Kind::kHeap;
      else if (anon && size >= (4u << 20))
        kind = Kind::kBigAnon;
      else
        kind = Kind::kSmallAnon;
      continue;
    }
    uint64_t rss = 0;
    if (!KilobytesField(line, "Rss:", rss)) continue;
    switch (kind) {
      case Kind::kHeap:
        b.heapBytes += rss;
        break;
      case Kind::kBigAnon:
        b.bigAnonBytes += rss;
        b.bigAnonMappings += rss > 0;
        break;
      case Kind::kSmallAnon:
        b.smallAnonBytes += rss;
        break;
      case Kind::kFile:
        b.fileBytes += rss;
        break;
      case Kind::kStack:
        b.stackBytes += rss;
        break;
    }
  }
  const struct mallinfo2 mi = mallinfo2();
  b.heapInUse = mi.uordblks;
  b.heapFree = mi.fordblks;
  b.heapMapped = mi.hblkhd;
  return b;
}

bool ResetPeakResident() {
  // Linux: writing 5 to clear_refs resets the peak resident size of the process.
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

}  // namespace engine
