// Picture memory kept for reuse. Big pictures (a layer's render, a kept picture of a group, a
// page being read) come and go with every page turn; a fresh mapping for each costs the system a
// page fault and a page of zeroes per 4 KB, inside the frame that needs it. Memory given back is
// cleared on the pool's own thread and handed out again, already resident and all zero, to the
// next picture of the same size; beyond a few pictures' worth it goes back to the system (also
// off the thread that let it go). A size asked for when no block of it is ready gets a spare
// block made resident on the pool's thread, for the next picture of that size. Any thread; the
// clearing thread runs until the program ends, each clearing registered as background work.
#pragma once

#include <cstddef>

namespace engine::surface_pool {

// At most this many blocks wait in the pool, cleared or being cleared.
inline constexpr size_t kMostKept = 4;

// `bytes` of zeroed memory, page aligned: a kept block of exactly that size when one is cleared
// already, else a fresh mapping (resident at once with `populate`). Null when the system has no
// memory to give.
void* Take(size_t bytes, bool populate);
// Gives back a block from Take(): kept (cleared meanwhile) or unmapped.
void Give(void* data, size_t bytes);
// A block of `bytes` is about to be asked for (a picture handed away that its owner will draw
// again): one is made resident on the pool's thread unless one is ready or on its way already.
void PrepareSpare(size_t bytes);

// For tests and benchmarks: blocks taken from the pool and fresh mappings so far, and blocks
// kept now (cleared or not).
struct Counts {
  size_t reused = 0, fresh = 0, kept = 0;
};
Counts counts();
// Waits until every block given back has been cleared or unmapped (tests).
void WaitIdle();

}  // namespace engine::surface_pool
