// Whole-file reading and crash-safe whole-file replacement, and race-safe directory creation.
// Every function is safe to call from any thread at the same time, also for the same folder.
// Failures come back as std::error_code; nothing here throws or aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace engine {

// Replaces `path` with `bytes`: the data goes to a new temporary file in the same folder, is
// flushed to the device, and is renamed over `path`. A crash or a full disk at any point leaves
// either the complete old file or the complete new one, never a mix or an empty file. The
// temporary file (named as file_set.h says) is removed on failure. The parent folder must exist.
std::error_code WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Makes the renames and removals in `dir` durable: without this a new directory entry may not
// survive a power cut. Best effort, since some file systems refuse to sync a folder.
void SyncFolder(const std::filesystem::path& dir);

// Flushes to the device (of files and of folders) made by the calling thread so far. A test
// reads it before and after a frame to show that the main thread made none there: a flush can
// take hundreds of milliseconds on a busy or slow device.
uint64_t FlushesOnThisThread();
// Counts one flush of the calling thread (called by the writers of this library at each sync).
void NoteFlush();

// Reads the whole file into `out`; only a regular file is read: a named pipe, a device or a
// socket gives std::errc::operation_not_supported at once, without waiting for a writer, and a
// folder std::errc::is_a_directory. A missing file gives std::errc::no_such_file_or_directory;
// a file larger than `max_bytes` gives std::errc::file_too_large and reads nothing, so a
// damaged or hostile file cannot make the caller allocate without bound.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                              size_t max_bytes = size_t{1} << 30);

// A file opened for reading in pieces, with the rules of ReadWholeFile: it never waits on a
// named pipe, reads only regular files and refuses, by its size and unread, a file larger than
// `max_bytes` (reading also stops there, should the file grow). One object per thread.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::error_code Open(const std::filesystem::path& path, size_t max_bytes);
  // The size when it was opened.
  uint64_t size() const { return size_; }
  // The next bytes, at most out.size(); got == 0 at the end of the file.
  std::error_code Read(std::span<uint8_t> out, size_t& got);

 private:
  int fd_ = -1;
  std::filesystem::path path_;  // for the file watch (file_access.h)
  uint64_t size_ = 0;
  size_t max_ = 0, read_ = 0;
};

// mkdir -p. A component that another thread or process creates meanwhile counts as success; a
// component that exists but is not a folder is an error (std::errc::not_a_directory).
std::error_code CreateDirectories(const std::filesystem::path& dir);

}  // namespace engine
