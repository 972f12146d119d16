// Auto-reset and countdown events; see events.h. Any thread.
#include "engine/platform/events.h"

namespace engine {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(m_);
    set_ = true;
  }
  // Notifying after the lock is released keeps the woken thread from blocking at once on m_.
  cv_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_);
  set_ = false;
}

void AutoResetEvent::WaitOne() {
  std::unique_lock lock(m_);
  // The predicate lets an earlier Set count and sends spurious wakeups back to sleep.
  cv_.wait(lock, [this] { return set_; });
  set_ = false;
}

bool AutoResetEvent::WaitOne(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  // On timeout the result is the predicate's last value, so a zero timeout polls the gate.
  if (!cv_.wait_for(lock, timeout, [this] { return set_; })) return false;
  set_ = false;
  return true;
}

bool CountdownEvent::Signal() {
  bool reachedZero;
  {
    std::lock_guard lock(m_);
    if (count_ <= 0) return false;
    // From 3, only the third signal yields true here, so waiters are woken once.
    reachedZero = --count_ == 0;
  }
  if (reachedZero) cv_.notify_all();
  return true;
}

void CountdownEvent::Reset() {
  Reset(initial_);
}

void CountdownEvent::Reset(int count) {
  bool zero;
  {
    std::lock_guard lock(m_);
    // Waiters test for exactly 0, so a negative count is stored as 0 and opens the event.
    count_ = count < 0 ? 0 : count;
    zero = count_ == 0;
  }
  if (zero) cv_.notify_all();
}

int CountdownEvent::CurrentCount() {
  std::lock_guard lock(m_);
  return count_;
}

void CountdownEvent::Wait() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return count_ == 0; });
}

bool CountdownEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [this] { return count_ == 0; });
}

}  // namespace engine
