// Tests of the background-work registry: a settle waits for busy work and not for work that
// waits on the main thread; giving a hand-over counts its waiters busy before they wake, so the
// next settle waits for what they do then; a flag set after a settle is seen only after the next
// one while a run settles (at once otherwise); a chain of workers settles when its end waits for
// the main thread; a task that never ends makes the settle give up and name it. Waits are bounded,
// so a fault fails instead of hanging. A forked child waits only for its own work.
#include "engine/platform/background_work.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace engine {
namespace {

using namespace std::chrono_literals;
namespace bw = background_work;

TEST(BackgroundWork, SettleWaitsForBusyWorkAndThenSeesItsFlag) {
  bw::SettlingScope settling;
  DoneFlag done;
  int result = 0;
  std::thread worker([&, task = BackgroundTask("slow worker")]() mutable {
    std::this_thread::sleep_for(30ms);
    result = 42;
    done.Set();
    task.Finish();
  });
  // Set before the settle that waited for it: seen after it.
  ASSERT_TRUE(bw::Settle(10s));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(done.Seen());
  worker.join();

  // Set after the last settle (here, without any work registered): not seen until the next.
  DoneFlag later;
  later.Set();
  EXPECT_TRUE(later.IsSet());
  EXPECT_FALSE(later.Seen());
  ASSERT_TRUE(bw::Settle(10s));
  EXPECT_TRUE(later.Seen());
}

TEST(BackgroundWork, WithoutSettlingAFlagIsSeenAtOnce) {
  DoneFlag f;
  EXPECT_FALSE(f.Seen());
  f.Set();
  EXPECT_TRUE(f.Seen());
  f.Clear();
  EXPECT_FALSE(f.IsSet());
}

// A worker that takes numbers from a queue and adds them up, handing each sum on to `next` (when
// given): it waits for whoever fills its queue whenever the queue is empty.
struct Adder {
  std::mutex m;
  std::condition_variable cv;
  std::deque<int> queue;
  bool stop = false;
  long sum = 0;  // under m
  BackgroundHandOver more;
  std::thread thread;

  explicit Adder(std::string name, Adder* next = nullptr) {
    thread = std::thread([this, next, task = BackgroundTask(std::move(name))]() mutable {
      std::unique_lock lock(m);
      for (;;) {
        more.Wait(task, cv, lock, [&] { return stop || !queue.empty(); });
        if (stop) break;
        const int v = queue.front();
        queue.pop_front();
        lock.unlock();
        std::this_thread::sleep_for(5ms);  // the work, slow enough to be caught at it
        lock.lock();
        sum += v;
        if (next) next->Push(int(sum));
      }
    });
  }
  void Push(int v) {
    {
      std::lock_guard lock(m);
      queue.push_back(v);
    }
    more.Give();
    cv.notify_all();
  }
  ~Adder() {
    {
      std::lock_guard lock(m);
      stop = true;
    }
    more.Give();
    cv.notify_all();
    thread.join();
  }
};

TEST(BackgroundWork, AWorkerWaitingForTheMainThreadIsSettledAndGivingMakesItBusyAtOnce) {
  Adder adder("adder");
  ASSERT_TRUE(bw::Settle(10s));  // waiting for numbers
  EXPECT_TRUE(bw::BusyTasks().empty());
  for (int round = 1; round <= 20; ++round) {
    adder.Push(round);
    // Busy before it has even woken: the settle cannot slip in before it takes the number.
    EXPECT_EQ(bw::BusyTasks(), std::vector<std::string>{"adder"});
    ASSERT_TRUE(bw::Settle(10s));
    std::lock_guard lock(adder.m);
    EXPECT_EQ(adder.sum, round * (round + 1) / 2);
  }
}

// A chain: the second adder waits for the first, which waits for the main thread. Both settle
// while the main thread gives nothing, and a settle after a number waits for both stages.
TEST(BackgroundWork, AChainOfWorkersSettlesWhenItsEndWaitsForTheMainThread) {
  Adder second("second");
  Adder first("first", &second);
  ASSERT_TRUE(bw::Settle(10s));
  long sums = 0;
  for (int round = 1; round <= 10; ++round) {
    first.Push(round);
    ASSERT_TRUE(bw::Settle(10s));
    sums += round * (round + 1) / 2;
    std::lock_guard lock(second.m);
    EXPECT_EQ(second.sum, sums);
  }
}

TEST(BackgroundWork, ASettleGivesUpAfterItsTimeoutAndNamesTheWorkStillBusy) {
  BackgroundTask stuck("stuck export");
  BackgroundTask other("other");
  BackgroundHandOver never;
  never.Await(other);  // waits for the main thread: not named
  std::vector<std::string> busy;
  EXPECT_FALSE(bw::Settle(20ms, &busy));
  EXPECT_EQ(busy, std::vector<std::string>{"stuck export"});
  stuck.Finish();
  EXPECT_TRUE(bw::Settle(10s));
  // Moving a task moves its registration; the moved-from one registers nothing.
  BackgroundTask a("moved");
  BackgroundTask b = std::move(a);
  EXPECT_FALSE(a.registered());
  EXPECT_EQ(bw::BusyTasks(), std::vector<std::string>{"moved"});
  b = BackgroundTask();
  EXPECT_TRUE(bw::BusyTasks().empty());
}

// A forked child (the kill tests fork editors) has none of its parent's other threads: their work
// is not waited for there, and the child's own work is.
TEST(BackgroundWork, AForkedChildWaitsOnlyForItsOwnWork) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "fork under ThreadSanitizer";
#endif
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::thread parentWorker([&, task = BackgroundTask("parent's worker")]() mutable {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    task.Finish();
  });
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = bw::Settle(10s);
    BackgroundTask own("child's work");
    std::vector<std::string> busy;
    ok = ok && !bw::Settle(10ms, &busy) && busy == std::vector<std::string>{"child's work"};
    own.Finish();
    ::_exit(ok && bw::Settle(10s) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(bw::Settle(10ms)) << "the parent still waits for its worker";
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  parentWorker.join();
  EXPECT_TRUE(bw::Settle(10s));
}

}  // namespace
}  // namespace engine
