// A piece of work on a thread of its own; see background_job.h.
#include "engine/platform/background_job.h"

namespace engine {

void BackgroundJob::Start(std::function<void()> work) {
  Join();
  done_.Clear();
  started_ = true;
  thread_ = std::thread(
      [this](std::function<void()> w, BackgroundTask task) {
        w();
        done_.Set();
        task.Finish();
      },
      std::move(work), BackgroundTask(name_));
}

void BackgroundJob::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace engine
