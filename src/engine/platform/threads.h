// Starting tasks on threads of their own and waiting for them: a thread per task, no pool. A
// task whose thread the system refuses to start (std::system_error) runs on the calling thread
// instead, so the work is done either way, only with less of it at once. A group belongs to the
// thread that made it; the tasks run on any thread and must not throw.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace engine {

// Threads started together and joined together. The caller may do other work between Start()
// and Join(); the destructor joins too, so no thread outlives the group (nor what it reads,
// when that outlives the group).
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { Join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts task(0) ... task(n - 1), each on a thread of its own. A task that gets no thread
  // runs here, before Start() returns.
  void Start(int n, std::function<void(int)> task);
  // Waits for every thread started so far, in the order they were started. What the tasks
  // wrote is visible to the caller afterwards.
  void Join();

 private:
  std::vector<std::thread> threads_;
};

// Runs task(0) ... task(n - 1), each on a thread of its own (or here, when the thread cannot be
// started), and returns once every one has finished.
void RunThreads(int n, std::function<void(int)> task);

}  // namespace engine
