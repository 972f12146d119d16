#include "engine/platform/process_memory.h"

#include <malloc.h>

namespace engine {

void LimitHeapPools() {
  // Picture-sized blocks stay in the main heap and are reused from there: neither mapped and
  // unmapped (page faults on every load) nor trimmed away after each store.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace engine
