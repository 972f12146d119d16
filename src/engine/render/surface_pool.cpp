// Picture memory kept for reuse; see surface_pool.h. One mutex guards the lists; the clearing
// thread is started with the first block given back and joined when the program exits.
#include "engine/render/surface_pool.h"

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
  bool unmap;  // the pool is full: back to the system
  BackgroundTask task;
};

struct Pool {
  std::mutex m;
  std::condition_variable work, idle;
  std::vector<Block> clean;
  std::deque<Pending> pending;
  bool busy = false;      // the thread holds a block it took off `pending`
  bool clearing = false;  // and that block is being cleared for the pool
  bool stop = false;
  std::thread thread;
  Counts counts;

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
      lock.unlock();
      // At exit the memory goes with the process: nothing to clear.
      if (p.unmap) {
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
      if (!p.unmap && !stop && p.block.data) clean.push_back(p.block);
      busy = clearing = false;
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
    for (size_t i = 0; i < p.clean.size() && !data; ++i) {
      if (p.clean[i].bytes != bytes) continue;
      data = p.clean[i].data;
      p.clean.erase(p.clean.begin() + std::ptrdiff_t(i));
      ++p.counts.reused;
    }
    if (!data) ++p.counts.fresh;
    // Pictures of this size are wanted now (a new view, a turn): the next one finds a block
    // made ready beside the frames.
    const bool spareLeft = std::any_of(p.clean.begin(), p.clean.end(),
                                       [&](const Block& b) { return b.bytes == bytes; });
    if (!spareLeft && p.thread.joinable() && !p.stop && p.keptLocked() < kMostKept)
      p.pending.push_back({{nullptr, bytes}, false, BackgroundTask("preparing picture memory")});
  }
  p.work.notify_one();
  if (data) return data;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
  data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return data == MAP_FAILED ? nullptr : data;
}

namespace {
// Under the pool's lock, with a background task registered already: the registry of background
// work must outlive the thread, and it exists now, so the join registered after it runs before
// it goes.
void StartThreadLocked(Pool& p) {
  if (p.thread.joinable()) return;
  p.thread = std::thread([&p] { p.Run(); });
  std::atexit(StopAtExit);
}
}  // namespace

void Give(void* data, size_t bytes) {
  if (!data) return;
  // Registered before anything can wait for it, on the thread that gives the block back.
  BackgroundTask task("clearing picture memory");
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    StartThreadLocked(p);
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

void PrepareSpare(size_t bytes) {
  if (bytes == 0) return;
  BackgroundTask task("preparing picture memory");
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    const bool ready = std::any_of(p.clean.begin(), p.clean.end(),
                                   [&](const Block& b) { return b.bytes == bytes; });
    const bool coming = std::any_of(p.pending.begin(), p.pending.end(), [&](const Pending& q) {
      return !q.unmap && q.block.bytes == bytes;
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
