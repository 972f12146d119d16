// For tests of code that must never wait on a named pipe: while a PipeWatchdog lives, a thread
// of its own waits `patience`; if the test is still running then, it opens every given pipe for
// writing again and again (which releases a reader stuck in open()) and remembers that it had
// to. A test asserts !fired() instead of hanging for ever. Header only; the test's thread and
// the watchdog's own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::testing {

class PipeWatchdog {
 public:
  explicit PipeWatchdog(std::vector<std::filesystem::path> pipes,
                        std::chrono::milliseconds patience = std::chrono::seconds(3))
      : pipes_(std::move(pipes)), thread_([this, patience] { Watch(patience); }) {}
  ~PipeWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  bool fired() const { return fired_; }

 private:
  void Watch(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(m_);
    if (cv_.wait_for(lock, patience, [this] { return done_; })) return;
    fired_ = true;
    while (!cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      for (const auto& p : pipes_) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
  }

  std::vector<std::filesystem::path> pipes_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace engine::testing
