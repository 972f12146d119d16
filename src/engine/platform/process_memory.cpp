#include "engine/platform/process_memory.h"

#include <malloc.h>

namespace engine {

void LimitHeapPools() {
  constexpr int kHeapPools = 4;
  mallopt(M_ARENA_MAX, kHeapPools);
}

}  // namespace engine
