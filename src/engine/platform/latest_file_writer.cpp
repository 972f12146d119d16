// The writer of a file's latest content; see latest_file_writer.h.
#include "engine/platform/latest_file_writer.h"

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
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
  Give(Job{std::move(path), std::move(bytes), false});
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
    std::error_code ec;
    if (job.remove) {
      NoteFileAccess(FileOp::kRemove, job.path);
      std::filesystem::remove(job.path, ec);
      if (ec) Log("%s: %s not removed (%s)", name_.c_str(), job.path.c_str(), ec.message().c_str());
      continue;
    }
    if (makeFolder_ && !job.path.parent_path().empty())
      ec = CreateDirectories(job.path.parent_path());
    if (!ec) ec = WriteFileAtomic(job.path, job.bytes);
    if (ec) Log("%s: %s not written (%s)", name_.c_str(), job.path.c_str(), ec.message().c_str());
  }
}

}  // namespace engine
