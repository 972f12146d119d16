// Picture memory kept for reuse; see surface_pool.h. One mutex guards the lists; the clearing
// thread is started with the first block given back and joined when the program exits.
#include "engine/render/surface_pool.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/background_work.h"

namespace engine::surface_pool {

namespace {

struct Block {
  void* data;
  size_t bytes;
};

struct Pending {
  Block block;
  bool unmap;  // the pool is full, or no frame needs it: back to the system
  BackgroundTask task;
  bool trimHeap = false;  // not a block: the heap gives its free pages back to the system
};

struct Pool {
  std::mutex m;
  std::condition_variable work, idle;
  std::vector<Block> clean;
  std::deque<Pending> pending;
  bool busy = false;      // the thread holds a block it took off `pending`
  bool clearing = false;  // and that block is being cleared for the pool
  size_t inHand = 0;      // the size of that block, or 0
  bool stop = false;
  std::thread thread;
  Counts counts;
  // Frames since a block was last taken or given back, and since the user last touched; whether
  // the heap was trimmed since a block was last taken or given back.
  size_t quietFrames = 0, untouchedFrames = 0;
  bool heapTrimmed = true;
  // The size of the largest block given back to the system after quiet frames, until the next
  // touch asks for one of it again or a block is taken (0: none).
  size_t releasedBytes = 0;

  size_t keptLocked() const {
    size_t n = clean.size() + (clearing ? 1 : 0);
    for (const Pending& p : pending) n += p.unmap ? 0 : 1;
    return n;
  }

  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      work.wait(lock, [&] { return stop || !pending.empty(); });
      if (pending.empty()) return;  // stopping, nothing left
      Pending p = std::move(pending.front());
      pending.pop_front();
      busy = true;
      clearing = !p.unmap;
      inHand = clearing ? p.block.bytes : 0;
      lock.unlock();
      // At exit the memory goes with the process: nothing to clear.
      if (p.trimHeap) {
        if (!stop) malloc_trim(0);
      } else if (p.unmap) {
        munmap(p.block.data, p.block.bytes);
      } else if (!p.block.data) {
        // A spare block for the next picture of a size just asked for, resident already.
        void* data = stop ? MAP_FAILED
                          : mmap(nullptr, p.block.bytes, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        p.block.data = data == MAP_FAILED ? nullptr : data;
      } else if (!stop) {
        std::memset(p.block.data, 0, p.block.bytes);
      }
      lock.lock();
      if (p.trimHeap) ++counts.trims;
      if (!p.trimHeap && !p.unmap && !stop && p.block.data) clean.push_back(p.block);
      busy = clearing = false;
      inHand = 0;
      p.task.Finish();
      idle.notify_all();
    }
  }
};

Pool* g_pool = nullptr;

// A forked child has no clearing thread, and the lock may have been held by it: the child starts
// an empty pool of its own (the old one and its blocks are left as they are).
void ResetInForkedChild() {
  g_pool = new Pool;
}

// Never destroyed: blocks may come back from any thread until the very end.
Pool& pool() {
  static Pool* p = [] {
    g_pool = new Pool;
    pthread_atfork(nullptr, nullptr, ResetInForkedChild);
    return g_pool;
  }();
  (void)p;
  return *g_pool;
}

void StopAtExit();

// Starts the clearing thread with the first work handed to it.
void StartThreadLocked(Pool& p) {
  if (p.thread.joinable()) return;
  // The registry of background work must outlive the thread: it exists now (a task was
  // registered before this is called), so the join registered after it runs before it goes.
  p.thread = std::thread([&p] { p.Run(); });
  std::atexit(StopAtExit);
}

void StopAtExit() {
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    p.stop = true;
  }
  p.work.notify_all();
  if (p.thread.joinable()) p.thread.join();
}

}  // namespace

void* Take(size_t bytes, bool populate) {
  Pool& p = pool();
  void* data = nullptr;
  {
    std::lock_guard lock(p.m);
    p.releasedBytes = 0;  // picture memory is in use again: the next touch needs no spare
    for (size_t i = 0; i < p.clean.size() && !data; ++i) {
      if (p.clean[i].bytes != bytes) continue;
      data = p.clean[i].data;
      p.clean.erase(p.clean.begin() + std::ptrdiff_t(i));
      ++p.counts.reused;
    }
    if (!data) ++p.counts.fresh;
    p.quietFrames = 0;
    p.heapTrimmed = false;
    // Pictures of this size are wanted now (a new view, a turn): the next one finds a block
    // made ready beside the frames. One such block at a time, counting those on their way to the
    // pool: pictures asked for together (the layers of a page being read) would otherwise each
    // make a screen's worth resident that nothing may ask for.
    const bool spareLeft =
        p.inHand == bytes ||
        std::any_of(p.clean.begin(), p.clean.end(),
                    [&](const Block& b) { return b.bytes == bytes; }) ||
        std::any_of(p.pending.begin(), p.pending.end(), [&](const Pending& q) {
          return !q.unmap && !q.trimHeap && q.block.bytes == bytes;
        });
    if (!spareLeft && p.thread.joinable() && !p.stop && p.keptLocked() < kMostKept)
      p.pending.push_back({{nullptr, bytes}, false, BackgroundTask("preparing picture memory")});
  }
  p.work.notify_one();
  if (data) return data;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
  data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return data == MAP_FAILED ? nullptr : data;
}

void* TakeFresh(size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return data == MAP_FAILED ? nullptr : data;
}

void Give(void* data, size_t bytes) {
  if (!data) return;
  // Registered before anything can wait for it, on the thread that gives the block back.
  BackgroundTask task("clearing picture memory");
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    StartThreadLocked(p);
    p.quietFrames = 0;
    p.heapTrimmed = false;
    bool unmap = p.stop;
    if (!unmap && p.keptLocked() >= kMostKept) {
      // Full: the block given back now is the likelier one to be asked for again (the sizes in
      // use now); the oldest cleared one makes room, else this one goes.
      if (!p.clean.empty()) {
        p.pending.push_back({p.clean.front(), true, BackgroundTask("freeing picture memory")});
        p.clean.erase(p.clean.begin());
      } else {
        unmap = true;
      }
    }
    p.pending.push_back({{data, bytes}, unmap, std::move(task)});
  }
  p.work.notify_one();
}

namespace {
// No frame has needed picture memory for a while and the user has let go: what is kept goes back
// to the system, on the pool's thread (a block still being cleared is given back once it is
// clean), and so do the heap's free pages (the heap keeps up to its trim threshold otherwise).
void ReleaseKeptLocked(Pool& p) {
  for (const Block& b : p.clean) {
    p.releasedBytes = std::max(p.releasedBytes, b.bytes);
    p.pending.push_back({b, true, BackgroundTask("freeing picture memory")});
  }
  p.counts.released += p.clean.size();
  p.clean.clear();
  if (!p.heapTrimmed) {
    BackgroundTask task("trimming the heap");
    StartThreadLocked(p);
    p.pending.push_back({{nullptr, 0}, true, std::move(task), true});
    p.heapTrimmed = true;
  }
}
}  // namespace

void FrameEnded(bool touched) {
  Pool& p = pool();
  size_t spare = 0;
  bool released = false;
  {
    std::lock_guard lock(p.m);
    // The user is back after the kept blocks went: a press comes at least a frame before the turn
    // or the stroke it starts, so one block is made resident again in that gap, on the pool's
    // thread, instead of a fresh mapping inside the frame that needs it.
    if (touched && p.releasedBytes) {
      spare = p.releasedBytes;
      p.releasedBytes = 0;
    }
    p.untouchedFrames = touched ? 0 : p.untouchedFrames + 1;
    ++p.quietFrames;
    // While the user touches, the kept blocks wait for the turn or the new page that may follow
    // (a fresh mapping costs such a frame milliseconds of page clearing), and the heap is left
    // alone (a trim holds its lock for several milliseconds, which a frame that draws would
    // wait for).
    if (!p.stop && p.quietFrames >= kQuietFramesBeforeRelease &&
        p.untouchedFrames >= kQuietFramesBeforeRelease) {
      const size_t before = p.pending.size();
      ReleaseKeptLocked(p);
      released = p.pending.size() != before;
    }
  }
  if (released) p.work.notify_one();
  if (spare) PrepareSpare(spare);
}

void PrepareSpare(size_t bytes) {
  if (bytes == 0) return;
  BackgroundTask task("preparing picture memory");
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    // A picture is about to be asked for: no time to give memory back.
    p.quietFrames = 0;
    p.heapTrimmed = false;
    const bool ready = std::any_of(p.clean.begin(), p.clean.end(),
                                   [&](const Block& b) { return b.bytes == bytes; });
    const bool coming = p.inHand == bytes ||
                        std::any_of(p.pending.begin(), p.pending.end(), [&](const Pending& q) {
                          return !q.unmap && !q.trimHeap && q.block.bytes == bytes;
                        });
    if (ready || coming || p.stop || p.keptLocked() >= kMostKept) return;
    StartThreadLocked(p);
    p.pending.push_back({{nullptr, bytes}, false, std::move(task)});
  }
  p.work.notify_one();
}

Counts counts() {
  Pool& p = pool();
  std::lock_guard lock(p.m);
  Counts c = p.counts;
  c.kept = p.keptLocked();
  return c;
}

void WaitIdle() {
  Pool& p = pool();
  std::unique_lock lock(p.m);
  p.idle.wait(lock, [&] { return p.pending.empty() && !p.busy; });
}

}  // namespace engine::surface_pool
