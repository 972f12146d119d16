// Tests of RunThreads and ThreadGroup: every task runs exactly once, what it wrote is visible
// once the group is joined, and tasks the system gives no thread still run.
#include "engine/platform/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Each task writes only its own slot, with plain (non-atomic) stores: the join is what makes
// them visible, and ThreadSanitizer checks that in its build.
struct Slots {
  explicit Slots(int n) : runs(size_t(n), 0), squares(size_t(n), -1) {}
  std::function<void(int)> Task() {
    return [this](int i) {
      if (i < 0 || i >= int(runs.size())) {
        outOfRange = true;
        return;
      }
      ++runs[size_t(i)];
      squares[size_t(i)] = i * i;
    };
  }
  void ExpectEachRanOnce() const {
    EXPECT_FALSE(outOfRange);
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i], 1) << "task " << i;
      EXPECT_EQ(squares[i], int(i * i)) << "task " << i;
    }
  }
  std::vector<int> runs, squares;
  std::atomic<bool> outOfRange{false};
};

TEST(RunThreads, EveryIndexRunsExactlyOnceAndIsVisibleOnReturn) {
  for (int n : {0, 1, 2, 4, 7, 64}) {
    SCOPED_TRACE(n);
    Slots slots(n);
    RunThreads(n, slots.Task());
    slots.ExpectEachRanOnce();
  }
}

TEST(ThreadGroup, CallerWorksBetweenStartAndJoin) {
  // The tasks wait for the caller, so a Start() that waited for its tasks would never return.
  constexpr int kTasks = 4;
  Slots slots(kTasks);
  std::latch callerDone(1);
  ThreadGroup group;
  auto task = slots.Task();
  group.Start(kTasks, [&](int i) {
    callerDone.wait();
    task(i);
  });
  callerDone.count_down();
  group.Join();
  slots.ExpectEachRanOnce();
}

TEST(ThreadGroup, JoinsEveryStartAndJoinsOnDestruction) {
  Slots first(3), second(5);
  {
    ThreadGroup group;
    group.Start(3, first.Task());
    group.Start(5, second.Task());
    group.Join();
    first.ExpectEachRanOnce();
    second.ExpectEachRanOnce();
    // A joined group can be used again; this time only the destructor joins.
    Slots again(2);
    {
      ThreadGroup inner;
      inner.Start(2, again.Task());
    }
    again.ExpectEachRanOnce();
  }
}

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// Address space capped just above what the process uses: no thread stack fits, so every thread
// start fails with std::system_error, and each task must run once on the calling thread. Run in
// a fresh process (the sanitizers reserve address space of their own and are left out).
TEST(RunThreadsDeathTest, TasksThatGetNoThreadRunOnTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [] {
    constexpr int kTasks = 5;
    std::vector<int> runs(kTasks, 0);
    std::vector<std::thread::id> ranOn(kTasks);
    const auto caller = std::this_thread::get_id();
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    if (pages <= 0) std::_Exit(2);
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = rlim_t(pages) * 4096 + (rlim_t(2) << 20);
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
    RunThreads(kTasks, [&](int i) {
      ++runs[size_t(i)];
      ranOn[size_t(i)] = std::this_thread::get_id();
    });
    for (int i = 0; i < kTasks; ++i)
      if (runs[size_t(i)] != 1 || ranOn[size_t(i)] != caller) std::_Exit(1);
    std::_Exit(0);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace engine
