// The writer of a file's latest content; see latest_file_writer.h.
#include "engine/platform/latest_file_writer.h"

#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"

namespace engine {

LatestFileWriter::~LatestFileWriter() {
  Finish();
}

void LatestFileWriter::Finish() {
  // The thread drains what is pending before it ends; only the owning thread starts one.
  if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::Write(std::filesystem::path path, std::vector<uint8_t> bytes) {
  std::lock_guard lock(m_);
  pending_ = Job{std::move(path), std::move(bytes)};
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
      if (!pending_) {
        running_ = false;
        task.Finish();
        return;
      }
      job = std::move(*pending_);
      pending_.reset();
    }
    std::error_code ec;
    if (makeFolder_ && !job.path.parent_path().empty())
      ec = CreateDirectories(job.path.parent_path());
    if (!ec) ec = WriteFileAtomic(job.path, job.bytes);
    if (ec) Log("%s: %s not written (%s)", name_.c_str(), job.path.c_str(), ec.message().c_str());
  }
}

}  // namespace engine
