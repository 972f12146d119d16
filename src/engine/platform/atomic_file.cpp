// Crash-safe file replacement, whole-file reading and mkdir -p on POSIX; see atomic_file.h.
// Any thread; no shared state of its own (temporary names come from file_set.h; the count of
// flushes is per thread).
#include "engine/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/platform/file_access.h"
#include "engine/platform/file_set.h"

namespace engine {
namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

thread_local uint64_t flushes = 0;

}  // namespace

uint64_t FlushesOnThisThread() {
  return flushes;
}

void NoteFlush() {
  ++flushes;
}

void SyncFolder(const std::filesystem::path& dir) {
  NoteFileAccess(FileOp::kFlush, dir);
  const int fd =
      ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  NoteFlush();
  ::fsync(fd);
  ::close(fd);
}

std::error_code WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  StagedFile staged;
  if (auto ec = StageFile(path, bytes, staged)) return ec;
  NoteFileAccess(FileOp::kRename, path);
  if (::rename(staged.temp.c_str(), path.c_str()) != 0) {
    const auto ec = LastError();
    DiscardStaged({&staged, 1});
    return ec;
  }
  ForgetStaged({&staged, 1});
  SyncFolder(path.parent_path());
  return {};
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code InputFile::Open(const std::filesystem::path& path, size_t max_bytes) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  max_ = max_bytes;
  read_ = 0;
  path_ = path;
  NoteFileAccess(FileOp::kOpen, path);
  // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever; a device file may
  // block or never end. Only regular files are read; anything else is unreadable.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = LastError();
  } else if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::operation_not_supported);
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ec = LastError();
  } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
  }
  if (ec) {
    ::close(fd);
    return ec;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return {};
}

std::error_code InputFile::Read(std::span<uint8_t> out, size_t& got) {
  got = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  NoteFileAccess(FileOp::kRead, path_);
  for (;;) {
    const ssize_t r = ::read(fd_, out.data(), out.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // The file may have grown since it was opened: the bound holds for what is read, too.
    if (read_ + static_cast<size_t>(r) > max_)
      return std::make_error_code(std::errc::file_too_large);
    read_ += static_cast<size_t>(r);
    got = static_cast<size_t>(r);
    return {};
  }
}

std::error_code ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                              size_t max_bytes) {
  out.clear();
  InputFile file;
  std::error_code ec = file.Open(path, max_bytes);
  if (ec) return ec;
  out.reserve(static_cast<size_t>(file.size()));
  // Read to the end rather than trusting the size: the file may change meanwhile.
  uint8_t chunk[64 * 1024];
  for (;;) {
    size_t got = 0;
    if ((ec = file.Read(chunk, got)) || got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  if (ec) out.clear();
  return ec;
}

std::error_code CreateDirectories(const std::filesystem::path& dir) {
  if (dir.empty()) return std::make_error_code(std::errc::invalid_argument);
  NoteFileAccess(FileOp::kCreateFolder, dir);
  std::filesystem::path prefix;
  for (const auto& part : dir.lexically_normal()) {
    prefix /= part;
    if (part.empty() || part == prefix.root_path()) continue;
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st {};
    // EEXIST also covers a folder that another thread created a moment ago.
    if (::stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return std::make_error_code(std::errc::not_a_directory);
    }
    return {err, std::generic_category()};
  }
  return {};
}

}  // namespace engine
