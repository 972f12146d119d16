// The two waiting primitives the decode workers are built on: an auto-reset event (a gate that
// lets exactly one waiter through per Set and then closes by itself) and a countdown event (open
// once it has been signalled as often as its count). Both are safe to use from any thread; waits
// with a timeout exist so that tests can wait for workers without risking a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  // Opens the gate; a Set while already open changes nothing (signals do not add up).
  void Set();
  // Closes the gate without releasing anyone.
  void Reset();
  // Waits until the gate is open and closes it behind itself.
  void WaitOne();
  // As WaitOne, giving up after `timeout`; false then.
  bool WaitOne(std::chrono::milliseconds timeout);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_;
};

class CountdownEvent {
 public:
  explicit CountdownEvent(int initialCount) : initial_(initialCount), count_(initialCount) {}
  CountdownEvent(const CountdownEvent&) = delete;
  CountdownEvent& operator=(const CountdownEvent&) = delete;

  // Counts one signal; false (and nothing changes) when the count is already 0, so the count
  // never goes below 0.
  bool Signal();
  // Back to the initial count, or to `count`.
  void Reset();
  void Reset(int count);
  int CurrentCount();
  // Waits until the count is 0.
  void Wait();
  bool Wait(std::chrono::milliseconds timeout);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int initial_;
  int count_;
};

}  // namespace engine
