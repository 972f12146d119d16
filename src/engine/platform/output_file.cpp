// OutputFile; see output_file.h. No shared state: the temporaries' names and their protection
// from leftover removal come from file_set.
#include "engine/platform/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/file_set.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// A zero errno is replaced by the fallback, so a failed call can never come back as an empty,
// successful-looking code. Callers clear errno before stdio calls, which may fail without setting
// it.
std::error_code LastError(int fallback = EIO) {
  return {errno ? errno : fallback, std::generic_category()};
}

}  // namespace

std::error_code CheckOutputDestination(const fs::path& destination) {
  struct stat st {};
  // lstat examines a link itself, so even a link to a regular file is refused. Only ENOENT counts
  // as a free name; other failures are reported.
  if (::lstat(destination.c_str(), &st) != 0)
    return errno == ENOENT ? std::error_code{} : LastError();
  return S_ISREG(st.st_mode) ? std::error_code{} : NotARegularFileError();
}

OutputFile::~OutputFile() {
  Abandon();
}

std::error_code OutputFile::Open(const fs::path& destination) {
  Abandon();
  if (destination.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
  if (auto ec = CheckOutputDestination(destination)) return ec;
  const fs::path folder =
      destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
  // An export killed half way left its temporary: it goes now, not at some later tidy.
  RemoveLeftoverTemporaries(folder, destination.filename().string());
  int fd = -1;
  if (auto ec = CreateTemporaryFor(destination, temp_, fd)) return ec;
  destination_ = destination;
  errno = 0;
  stream_ = ::fdopen(fd, "wb");
  // A failed fdopen leaves the descriptor open, hence the explicit close; Abandon then finds no
  // stream and just discards the temporary.
  if (!stream_) {
    const auto ec = LastError(ENOMEM);
    ::close(fd);
    Abandon();
    return ec;
  }
  return {};
}

std::error_code OutputFile::Commit() {
  if (!stream_) return std::make_error_code(std::errc::bad_file_descriptor);
  NoteFileAccess(FileOp::kFlush, temp_);
  NoteFileAccess(FileOp::kRename, destination_);
  errno = 0;
  std::error_code ec;
  // fflush hands the stdio buffer to the kernel before fsync pushes it to the device. ferror
  // catches an earlier failed write the caller ignored.
  if (std::fflush(stream_) != 0 || std::ferror(stream_) || ::fsync(::fileno(stream_)) != 0)
    ec = LastError();
  // fclose ends the stream even when it fails, so the pointer is cleared before Abandon could
  // close it again. The first error is kept.
  if (std::fclose(stream_) != 0 && !ec) ec = LastError();
  stream_ = nullptr;
  // Something may have been put under the name meanwhile.
  if (!ec) ec = CheckOutputDestination(destination_);
  if (!ec && ::rename(temp_.c_str(), destination_.c_str()) != 0) ec = LastError();
  if (ec) {
    Abandon();
    return ec;
  }
  const StagedFile done{temp_, destination_};
  ForgetStaged({&done, 1});
  // With an empty temp_, the destructor's Abandon has nothing left to discard.
  temp_.clear();
  SyncFolder(destination_.parent_path().empty() ? fs::path(".") : destination_.parent_path());
  return {};
}

void OutputFile::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_.empty()) {
    const StagedFile left{temp_, destination_};
    DiscardStaged({&left, 1});
  }
  temp_.clear();
}

std::error_code WriteOutputFile(const fs::path& destination, std::span<const uint8_t> bytes) {
  OutputFile out;
  if (auto ec = out.Open(destination)) return ec;
  NoteFileAccess(FileOp::kWrite, out.temporary());
  errno = 0;
  // On a short write, the error is taken before the destructor of `out` closes the stream and
  // removes the temporary.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size())
    return LastError();
  return out.Commit();
}

}  // namespace engine
