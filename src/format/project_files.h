// Project folders under the storage root: naming a fresh folder (SaveFolder), writing and reading
// one file of a project, the plain-name check for names read from files, and deleting a project
// folder without ever leaving the root.
//
// Threads: SaveFolder is used on the main thread, except that ClaimFolder and ChooseFolderName
// given a name read before may run on any one thread (they read no clock). IsPlainFileName,
// SaveBytesToProjectFile and LoadFile are reentrant and run on up to four worker threads at once
// (one file each); their folder creation succeeds when another thread has just made the same
// folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pomelu {

// Name of the empty marker that keeps the Android media scanner out of a project folder.
inline constexpr char kNoMediaFileName[] = ".nomedia";

// True when `name` can be used as one path component that stays inside its folder: not empty,
// no '/' or '\\', not "." or "..", no ".." anywhere, no NUL. Every folder or picture name read
// from a file passes this before it touches the disk.
bool IsPlainFileName(std::string_view name);

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The device's local date and time, read now.
LocalDateTime CurrentLocalDateTime();
// The moment `seconds` after 1 January 2000, 00:00:00: the clock of a headless run, whose
// project names must not depend on when it ran.
LocalDateTime DateTimeAfterMillennium(double seconds);

class SaveFolder {
 public:
  using Clock = std::function<LocalDateTime()>;
  // `clock` gives the moment a name is made from; tests pass a fixed one.
  explicit SaveFolder(std::filesystem::path root, Clock clock = CurrentLocalDateTime);

  // "File" + year, month, day, hour (0-23), minute, second as plain decimals without leading
  // zeros or separators: 3 July 2024 09:05:07 gives "File202473957". Reads the clock once.
  std::string ProjectFileName() const;

  // Prepares a fresh project folder and sets `projectFileName` to its name: creates the root if
  // needed, then a new folder root/ProjectFileName() with an empty ".nomedia". The folder is
  // always new: when that name is already taken (by a folder or a file, for instance two starts
  // within one second), "_2", "_3", … is appended until a free name is found, so a fresh project
  // never writes into another project's folder (nor takes the name `projectFileName` holds: the
  // open project's, whose folder may not be made yet). The claim is atomic (the folder is created,
  // not tested for), so two threads or processes never pick the same name. On failure
  // `projectFileName` is left unchanged.
  std::error_code InitSaveFolder(std::string& projectFileName) const;
  // Names a fresh project without making its folder (MakeProjectFolder does, once the project
  // has a file to hold, so that a start or an open leaves no empty folder behind): the name of
  // InitSaveFolder, with "_2", "_3", … while a folder, a file or a journal of that name exists.
  std::error_code ChooseFolderName(std::string& projectFileName) const;
  // ChooseFolderName for the name `base` read from the clock before (ProjectFileName()), so that
  // the clock is read on one thread and the folders looked at on another.
  std::error_code ChooseFolderName(const std::string& base, std::string& projectFileName) const;
  // InitSaveFolder for the name `base` read from the clock before (ProjectFileName()): the
  // clock is read on one thread and the folder made on another, which may wait for the disk.
  std::error_code ClaimFolder(const std::string& base, std::string& projectFileName) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  Clock clock_;
};

// Makes the project folder root/name with its ".nomedia" when they are missing (the folder of a
// project is made when it first holds a file). Any thread; two at once for the same folder both
// succeed.
std::error_code MakeProjectFolder(const std::filesystem::path& root, std::string_view name);

// Writes `bytes` as the whole content of root/projectFileName/fn, creating the project folder
// first when it is missing and replacing an old file atomically (the old file survives a failed
// write). Both names must be plain file names.
std::error_code SaveBytesToProjectFile(const std::filesystem::path& root,
                                       std::string_view projectFileName,
                                       std::span<const uint8_t> bytes, std::string_view fn);

// Creates the project folder root/projectFileName when it is missing, then returns the whole
// content of the file `fn` in it; nothing when the file does not exist, cannot be read, or a
// name is not plain (then nothing is created either).
std::optional<std::vector<uint8_t>> LoadFile(const std::filesystem::path& root,
                                             std::string_view projectFileName, std::string_view fn);

// True when root/name is a symbolic link (to a folder, to anything or to nothing). Reads and
// writes through such a project folder would land outside the storage root, so opening and
// saving refuse it, as deleting does.
bool ProjectFolderIsLink(const std::filesystem::path& root, std::string_view name);

// Makes the project folder root/name as a crash-free run leaves it: completes a store that a
// crash stopped half way (RecoverFileSet), then removes the leftover temporary files of earlier
// runs from that folder and from the root (only files of our own temporary pattern, nothing in
// other folders). Run it when this process writes nothing into either. Does nothing for a name
// that is not plain or a folder that is not a real one. Returns how many leftovers went.
size_t TidyProjectFolder(const std::filesystem::path& root, std::string_view name);

// Deletes the folder root/name with everything in it. Refuses (std::errc::invalid_argument,
// nothing touched) unless `name` is a plain file name, so only an entry directly under the root
// can go. A symbolic link is removed itself, never followed. A name that does not exist is
// success: there is nothing left to delete. A plain file of that name (a project of an early
// release was a single file) is deleted too.
std::error_code DeleteProjectFolder(const std::filesystem::path& root, std::string_view name);

}  // namespace pomelu
