// A small file kept on storage with the latest content it was given, written on a thread of its
// own so that the caller (the main thread, picking a colour) never waits for the disk. Writes
// are made one after another in the order given; content given for a file while a write is
// running replaces any for the same file not yet begun, so only the newest of those is written.
// Each write replaces the file whole and crash-safe (WriteFileAtomic). The writing thread is
// registered as background work, so a headless run sees the file written before its next frame.
// Threads: Write() and the destructor on one owning thread; the writing thread inside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/background_work.h"

namespace engine {

class LatestFileWriter {
 public:
  // `name` names the work in the messages of a headless run and of a failed write. With
  // `makeFolder` the file's folder is made first when it is missing (on the writing thread).
  explicit LatestFileWriter(std::string name, bool makeFolder = false)
      : name_(std::move(name)), makeFolder_(makeFolder) {}
  // Waits for the write in progress and the one waiting, if any: nothing given is lost.
  ~LatestFileWriter();
  LatestFileWriter(const LatestFileWriter&) = delete;
  LatestFileWriter& operator=(const LatestFileWriter&) = delete;

  // Replaces `path` with `bytes` soon. Never waits for a write.
  void Write(std::filesystem::path path, std::vector<uint8_t> bytes);
  // Removes `path` soon, in its turn among the writes: the newest content is then none.
  void Remove(std::filesystem::path path);
  // Returns once everything given so far is on storage: for quit, for tests, and for a caller
  // about to write one of the files itself, whose content must not be replaced by an older one
  // still on its way. Never in a frame.
  void Finish();

 private:
  struct Job {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
    bool remove = false;
  };
  void Give(Job job);
  void Run(BackgroundTask task);

  const std::string name_;
  const bool makeFolder_;
  std::mutex m_;
  std::vector<Job> pending_;    // guarded by m_: at most one per path, oldest first
  bool running_ = false;        // guarded by m_: the thread takes jobs until none is left
  std::thread thread_;          // the owning thread's
};

}  // namespace engine
