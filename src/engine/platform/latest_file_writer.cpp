// The writer of a file's latest content; see latest_file_writer.h.
#include "engine/platform/latest_file_writer.h"

#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"

namespace engine {

LatestFileWriter::~LatestFileWriter() {
  // The thread drains what is pending before it ends.
  if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::Write(std::filesystem::path path, std::vector<uint8_t> bytes) {
  Give(Job{std::move(path), std::move(bytes), false});
}

void LatestFileWriter::Wait() {
  // The thread ends only once nothing is pending.
  if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::Remove(std::filesystem::path path) {
  Give(Job{std::move(path), {}, true});
}

void LatestFileWriter::Give(Job job) {
  std::lock_guard lock(m_);
  std::erase_if(pending_, [&](const Job& j) { return j.path == job.path; });
  pending_.push_back(std::move(job));
  if (running_) return;  // the running thread takes it after its current write
  // A thread that ended has nothing left to do but return: joining it waits for no write.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread(&LatestFileWriter::Run, this, BackgroundTask(name_));
}

void LatestFileWriter::Run(BackgroundTask task) {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(m_);
      if (pending_.empty()) {
        running_ = false;
        task.Finish();
        return;
      }
      job = std::move(pending_.front());
      pending_.erase(pending_.begin());
    }
    if (job.remove) {
      std::error_code ec;
      std::filesystem::remove(job.path, ec);
      if (ec) Log("%s: %s not removed (%s)", name_.c_str(), job.path.c_str(), ec.message().c_str());
    } else if (std::error_code ec = WriteFileAtomic(job.path, job.bytes)) {
      Log("%s: %s not written (%s)", name_.c_str(), job.path.c_str(), ec.message().c_str());
    }
  }
}

}  // namespace engine
