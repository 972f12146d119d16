// Tests of the auto-reset and countdown events: one Set lets exactly one waiter through, signals
// do not add up, a countdown opens at zero and never goes below it, and waiting threads are
// released (checked with generous timeouts so that a fault fails instead of hanging).
#include "engine/platform/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace engine {
namespace {

using namespace std::chrono_literals;

TEST(Events, AutoResetLetsOneWaiterThroughPerSet) {
  AutoResetEvent e;
  EXPECT_FALSE(e.WaitOne(0ms));
  e.Set();
  e.Set();  // does not add up
  EXPECT_TRUE(e.WaitOne(0ms));
  EXPECT_FALSE(e.WaitOne(0ms));
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.WaitOne(0ms));

  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (e.WaitOne(10s)) ++through;
    });
  for (int i = 0; i < 3; ++i) {
    e.Set();
    // The next Set must meet a closed gate: wait until the released waiter has closed it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (through.load() < i + 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through.load(), 3);
}

TEST(Events, CountdownOpensAtZeroAndNeverGoesBelow) {
  CountdownEvent c(3);
  EXPECT_EQ(c.CurrentCount(), 3);
  EXPECT_FALSE(c.Wait(0ms));
  std::thread waiter([&] { EXPECT_TRUE(c.Wait(10s)); });
  std::vector<std::thread> signallers;
  for (int i = 0; i < 3; ++i) signallers.emplace_back([&] { EXPECT_TRUE(c.Signal()); });
  for (auto& t : signallers) t.join();
  waiter.join();
  EXPECT_EQ(c.CurrentCount(), 0);
  EXPECT_FALSE(c.Signal());
  EXPECT_EQ(c.CurrentCount(), 0);
  c.Reset();
  EXPECT_EQ(c.CurrentCount(), 3);
  c.Reset(0);
  EXPECT_TRUE(c.Wait(0ms));
}

}  // namespace
}  // namespace engine
