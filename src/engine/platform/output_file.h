// Files the program writes for the user outside its own storage (exported GIFs, videos and
// pictures): written whole under a temporary name beside the destination and put in place only
// when complete, so that a full disk or a kill never leaves half a file under the final name nor
// destroys the earlier one. Only a regular file is ever replaced: a destination that exists as a
// folder, a device, a pipe or a link is refused before anything is written.
//
// Threads: one OutputFile belongs to one thread; different objects may be used on different
// threads at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

namespace engine {

// The error of a destination that exists and is not a regular file.
inline std::error_code NotARegularFileError() {
  return std::make_error_code(std::errc::operation_not_supported);
}

// Empty when `destination` is missing or a regular file (not a link to one).
std::error_code CheckOutputDestination(const std::filesystem::path& destination);

class OutputFile {
 public:
  OutputFile() = default;
  // Abandons an uncommitted file: its temporary goes.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Refuses a destination that is not a regular file (NotARegularFileError), removes what killed
  // runs left as temporaries of the same destination, then creates the temporary exclusively.
  std::error_code Open(const std::filesystem::path& destination);
  // The temporary, buffered (null when not open). Written by the caller; closed by Commit.
  FILE* stream() const { return stream_; }
  // Flushes the file to the device and renames it over the destination, checked again to be
  // missing or a regular file; on failure the temporary goes and the destination is untouched.
  std::error_code Commit();
  // Drops the temporary; the destination stays as it was.
  void Abandon();
  const std::filesystem::path& temporary() const { return temp_; }

 private:
  std::filesystem::path destination_, temp_;
  FILE* stream_ = nullptr;
};

// Open, write `bytes`, Commit.
std::error_code WriteOutputFile(const std::filesystem::path& destination,
                                std::span<const uint8_t> bytes);

}  // namespace engine
