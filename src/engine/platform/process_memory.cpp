#include "engine/platform/process_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace engine {

void LimitHeapPools() {
  // Picture-sized blocks stay in the main heap and are reused from there: neither mapped and
  // unmapped (page faults on every load) nor trimmed away after each store.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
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

bool ResetPeakResident() {
  // Linux: writing 5 to clear_refs resets the peak resident size of the process.
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

}  // namespace engine
