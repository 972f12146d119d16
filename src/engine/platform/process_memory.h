// Process-wide heap settings, made once at start-up before any thread runs.
#pragma once

namespace engine {

// Pictures (9 MB each at 1080x2160) are taken when a page is loaded and given back when it is
// stored, many times in a session. These settings keep such blocks in the main heap for reuse,
// so that loading a page does not pay a page fault per 4 KB and a long animation does not grow
// the process: the picture memory is taken on the main thread (worker threads fill it), and the
// large short-lived buffers of worker threads are mapped and unmapped on their own
// (BigBlockAllocator), so that no per-thread heap pool keeps them.
void LimitHeapPools();

}  // namespace engine
