// The background work of the process, so that a headless run can wait for it: every thread that
// works beside the main thread (a fill worker, a page write, a decode worker, an export's
// encoding) is a BackgroundTask from the moment it is started until it ends. The headless driver
// settles before each frame: it waits until every task has ended or waits for something only
// the main thread can give it (a BackgroundHandOver), so that a frame shows what the machine's
// speed would otherwise decide. A task that never settles makes Settle() give up after its
// timeout and name the work still busy, so a run fails instead of hanging.
//
// Rules for the code that starts work:
// - The task is made on the thread that starts the work, before the work can begin, and moved
//   into it: a settle that follows the start always sees it.
// - A thread that its starter joins before going on (the quarter threads of a page write, the
//   bands of a picture conversion) needs no task of its own: its starter is busy meanwhile.
// - A wait for what the main thread gives is marked with a BackgroundHandOver, and whoever
//   gives it calls Give(), which counts the waiters busy again before they even wake.
// - A wait for another worker may stay unmarked (busy) when that worker goes on by itself. When
//   it may itself come to wait for the main thread, the wait is marked with a hand-over that
//   worker gives: the chain then settles once its end waits for the main thread, and a settle
//   still waits for the giver while it is busy.
// - A result the main thread picks up by polling is published with a DoneFlag: in a headless
//   run the poll sees it from the first frame after the driver's next settle, never earlier in
//   the frame that started the work because the machine happened to be fast.
//
// Real windows never settle; registering costs a lock and a map entry per task.
//
// Threads: any thread makes, moves and finishes tasks, marks waits and gives hand-overs; Settle
// and the settling scope belong to the driver's thread (the main thread).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class BackgroundTask {
 public:
  // Empty: registers nothing (as a task that has finished).
  BackgroundTask() = default;
  // Registers the work under `name` (used in the message of a stuck settle).
  explicit BackgroundTask(std::string name);
  ~BackgroundTask() { Finish(); }
  BackgroundTask(BackgroundTask&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  BackgroundTask& operator=(BackgroundTask&& other) noexcept;
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // The work has ended (everything it publishes is published): unregisters. Later calls do
  // nothing.
  void Finish();
  bool registered() const { return id_ != 0; }

 private:
  friend class BackgroundHandOver;
  uint64_t id_ = 0;
};

// Something a task waits for that only the main thread (or, in a chain, a worker that itself
// goes on without the main thread) hands over: room in a queue the main thread drains, a frame
// to encode. Tasks waiting for it count as settled.
class BackgroundHandOver {
 public:
  // The task waits for this hand-over from now on. Call it under the lock that guards what is
  // handed over, before each wait, so that a Give() made after the condition changed finds it.
  void Await(const BackgroundTask& task);
  // The task goes on: busy again.
  void Resume(const BackgroundTask& task);
  // After changing what the waiters wait for (under or after its lock), before or after
  // notifying them: every task waiting here is busy again at once.
  void Give();

  // Waits on `cv` under `lock` until `ready()`, counting as settled meanwhile.
  template <class Lock, class Ready>
  void Wait(const BackgroundTask& task, std::condition_variable& cv, Lock& lock, Ready ready) {
    while (!ready()) {
      Await(task);
      cv.wait(lock);
    }
    Resume(task);
  }
  // As Wait, giving up after `timeout` (the task is busy again either way); ready() then.
  template <class Lock, class Ready, class Rep, class Period>
  bool WaitFor(const BackgroundTask& task, std::condition_variable& cv, Lock& lock,
               std::chrono::duration<Rep, Period> timeout, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
      Await(task);
      if (cv.wait_until(lock, until) == std::cv_status::timeout) break;
    }
    Resume(task);
    return ready();
  }
};

// A worker's "done" as the main thread's polling sees it (see the rules above).
class DoneFlag {
 public:
  // Any thread, with release order: what was written before is visible to whoever sees it.
  void Set();
  // The owner, while no worker can set it.
  void Clear() { set_at_.store(0, std::memory_order_relaxed); }
  // Set at all (acquire): for joins, tests and the command-line tools.
  bool IsSet() const { return set_at_.load(std::memory_order_acquire) != 0; }
  // For a frame's polling: IsSet(), except that while a headless run settles, a flag set after
  // the last settle reads false until the next one.
  bool Seen() const;

 private:
  std::atomic<uint64_t> set_at_{0};  // 0: not set; else the settle count when set, plus one
};

namespace background_work {

// While one of these lives, DoneFlag::Seen() follows the settles: the headless driver holds one.
class SettlingScope {
 public:
  SettlingScope();
  ~SettlingScope();
  SettlingScope(const SettlingScope&) = delete;
  SettlingScope& operator=(const SettlingScope&) = delete;
};

// Waits until every task has finished or waits for a hand-over, then counts a settle (the
// point from which DoneFlag::Seen() shows what was set before). False after `timeout` with the
// names of the tasks still busy in `busy` (may be null), one per task, in the order they
// were registered.
bool Settle(std::chrono::milliseconds timeout, std::vector<std::string>* busy = nullptr);

// The tasks registered now and not waiting for a hand-over, by name (tests).
std::vector<std::string> BusyTasks();

}  // namespace background_work

}  // namespace engine
