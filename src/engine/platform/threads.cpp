// Thread groups: start with a fallback to the calling thread, join in order. Any thread.
#include "engine/platform/threads.h"

#include <memory>
#include <system_error>

namespace engine {

void ThreadGroup::Start(int n, std::function<void(int)> task) {
  if (n <= 0) return;
  // One copy of the task shared by its threads; it lives until the last of them has finished.
  auto shared = std::make_shared<const std::function<void(int)>>(std::move(task));
  threads_.reserve(threads_.size() + size_t(n));
  for (int i = 0; i < n; ++i) {
    try {
      threads_.emplace_back([shared, i] { (*shared)(i); });
    } catch (const std::system_error&) {
      (*shared)(i);
    }
  }
}

void ThreadGroup::Join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void RunThreads(int n, std::function<void(int)> task) {
  ThreadGroup group;
  group.Start(n, std::move(task));
  group.Join();
}

}  // namespace engine
