// Process-wide heap settings, made once at start-up before any thread runs.
#pragma once

namespace engine {

// Keeps the heap to a few pools shared by all threads. Pictures are taken and given back by short
// worker threads (a thread per quarter); with a pool per thread, each pool would keep the
// picture-sized blocks its thread last freed, so a long animation would hold tens of MB that no
// page uses any more.
void LimitHeapPools();

}  // namespace engine
