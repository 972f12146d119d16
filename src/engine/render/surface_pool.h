// Picture memory kept for reuse. Big pictures (a layer's render, a kept picture of a group, a
// page being read) come and go with every page turn; a fresh mapping for each costs the system a
// page fault and a page of zeroes per 4 KB, inside the frame that needs it. Memory given back is
// cleared on the pool's own thread and handed out again, already resident and all zero, to the
// next picture of the same size; beyond a few pictures' worth it goes back to the system (also
// off the thread that let it go). A size asked for when no block of it is ready gets a spare
// block made resident on the pool's thread, for the next picture of that size. Kept blocks that
// no frame asks for go back to the system, with the heap's free pages, once the user has let go
// for a quiet second; the next touch has one of them made resident again on the pool's thread
// before the frame that needs it. Any thread (FrameEnded: the frame loop's); the clearing thread runs until
// the program ends, each clearing registered as background work.
#pragma once

#include <cstddef>

namespace engine::surface_pool {

// At most this many blocks wait in the pool, cleared or being cleared.
inline constexpr size_t kMostKept = 4;
// After this many frames in which no block was taken or given back and nothing touched the
// screen (about a second at 120 frames a second), the kept blocks go back to the system: while
// the user looks at the drawing, or nothing happens, picture memory that no frame needs is not
// held for a turn that may never come.
inline constexpr size_t kQuietFramesBeforeRelease = 120;

// `bytes` of zeroed memory, page aligned: a kept block of exactly that size when one is cleared
// already, else a fresh mapping (resident at once with `populate`). Null when the system has no
// memory to give.
void* Take(size_t bytes, bool populate);
// `bytes` of zeroed memory, page aligned, mapped fresh and taken page by page as it is written:
// for a picture filled beside the frames (a page read ahead), which must not take the blocks the
// frames' pictures wait for. Given back with Give() as any other.
void* TakeFresh(size_t bytes);
// Gives back a block from Take(): kept (cleared meanwhile) or unmapped.
void Give(void* data, size_t bytes);
// A block of `bytes` is about to be asked for (a picture handed away that its owner will draw
// again): one is made resident on the pool's thread unless one is ready or on its way already.
void PrepareSpare(size_t bytes);

// Once at the end of every frame (the frame loop, main thread; `touched`: a finger, pen or
// mouse was down or the wheel turned in it): counts the quiet frames and, at
// kQuietFramesBeforeRelease of them without a touch, hands the kept blocks and the heap's free
// pages back to the system on the pool's thread. The first touch after that has one block of the
// largest size given back made ready again (as PrepareSpare), unless a block was taken since.
void FrameEnded(bool touched = false);

// For tests and benchmarks: blocks taken from the pool and fresh mappings so far, blocks given
// back to the system after quiet frames and heap trims so far, and blocks kept now (cleared or
// not).
struct Counts {
  size_t reused = 0, fresh = 0, released = 0, trims = 0, kept = 0;
};
Counts counts();
// Waits until every block given back has been cleared or unmapped (tests).
void WaitIdle();

}  // namespace engine::surface_pool
