// One piece of work a frame hands to a thread of its own (a save's table and list of projects,
// reading a project's table), so that the frame never waits for the disk. A stepwise routine
// starts it and waits frame by frame until done(); the thread is background work, so a headless
// run sees it finished before its next frame, and its end is published with a DoneFlag.
//
// Threads: Start, done, Join and the destructor on the owning thread (the main thread); the work
// on the job's thread. The destructor joins, so the work never outlives what it touches when the
// job is declared after it.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "engine/platform/background_work.h"

namespace engine {

class BackgroundJob {
 public:
  explicit BackgroundJob(std::string name) : name_(std::move(name)) {}
  ~BackgroundJob() { Join(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `work` on a new thread; a job runs one piece of work at a time (an earlier one is
  // joined first).
  void Start(std::function<void()> work);
  // The work has ended, as a frame's polling may see it (DoneFlag::Seen). Also true before any
  // Start.
  bool done() const { return !started_ || done_.Seen(); }
  // Waits for the work (at once after done(); otherwise only at quit or in tests).
  void Join();

 private:
  const std::string name_;
  bool started_ = false;
  DoneFlag done_;
  std::thread thread_;
};

}  // namespace engine
