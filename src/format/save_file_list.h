// The list of saved projects, "saveFileList.save" in the storage root: a `SaveFile` object graph
// in the MS-NRBF format holding the generic list `fileList` of `FileInfo` entries, oldest first.
//
// Our classes are recorded under the library kAppLibraryName; the list is the system library's
// generic list class instantiated for `FileInfo` (kFileInfoListClassName). Readers find `SaveFile`
// and `FileInfo` by class name and ignore the library, so lists written by other builds read too.
//
// Threads: main thread (saving, opening, deleting); the functions keep no shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/project_files.h"

namespace pomelu {

inline constexpr char kSaveFileListFileName[] = "saveFileList.save";
inline constexpr char kThumbnailSuffix[] = "_thumbnail.png";

// The format version a project of this release is saved in.
inline constexpr int32_t kSaveFileMainVersion = 1;
inline constexpr int32_t kSaveFileSubVersion = 0;
inline constexpr int32_t kSaveFileReleaseNum = 5;

// The library our own classes are recorded under.
inline constexpr char kAppLibraryName[] =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// The assembly-qualified name the object-graph formatter records for the list of entries.
inline constexpr char kFileInfoListClassName[] =
    "System.Collections.Generic.List`1[[FileInfo, Assembly-CSharp, Version=0.0.0.0, "
    "Culture=neutral, PublicKeyToken=null]]";

struct FileInfo {
  int32_t mainVersion = kSaveFileMainVersion;
  int32_t subVersion = kSaveFileSubVersion;
  int32_t releaseNum = kSaveFileReleaseNum;
  std::string fileName;  // project folder in the storage root (early releases: a single file)
  std::string picName;   // thumbnail inside that folder: fileName + "_thumbnail.png"
  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

struct SaveFile {
  std::vector<FileInfo> fileList;
  friend bool operator==(const SaveFile&, const SaveFile&) = default;
};

// The entry a save of this release registers for `folderName`.
FileInfo MakeCurrentFileInfo(std::string_view folderName);

// The graph's bytes. Object ids: SaveFile 1, library 2, list 3, its array 4, the entries
// 5 … 4 + n, then each entry's two strings in entry order. The array is exactly as long as the
// list (no spare capacity, so no null slots); `_version` is written as the entry count.
std::vector<uint8_t> SerializeSaveFile(const SaveFile& list);

struct SaveFileParse {
  bool ok = false;
  SaveFile list;
  std::string error;
};
// Any graph whose root is a `SaveFile` with a `fileList` of `FileInfo`. Null slots of the list
// are skipped; null strings read as empty. Malformed input gives ok = false and a reason.
SaveFileParse DeserializeSaveFile(std::span<const uint8_t> bytes);

enum class ListStatus { kOk, kMissing, kCorrupt, kIoError };
struct ListReadResult {
  ListStatus status = ListStatus::kMissing;
  SaveFile list;      // empty unless kOk
  std::string error;  // for kCorrupt and kIoError
};
ListReadResult ReadSaveFileList(const std::filesystem::path& path);
// Replaces the file atomically: a failed write leaves the old list as it was.
std::error_code WriteSaveFileList(const std::filesystem::path& path, const SaveFile& list);

enum class RegisterStatus {
  kAppended,       // the entry was added (or a new list was made with it)
  kAlreadyListed,  // an entry of this release with that folder name exists; list unchanged
  kRecovered,      // the old list could not be read: it was kept beside it as
                   // saveFileList.save.damaged-<time> and a new list holding only this entry
                   // was written
  kRefused,        // folderName is not a plain file name; nothing touched
  kIoError,        // the list could not be read or written; the old file is untouched
};
// Registers the project folder `folderName` in root/saveFileList.save: appends the current
// release's entry unless an entry with that fileName and release 5 exists, and writes the list
// back in either case; without a list file, writes a new list with just that entry. An entry of
// an older release with the same folder name stays, and the new one is appended beside it.
//
// A list that exists but is damaged (not a list, or one the reader refuses) would lose every
// other project's entry if it were written over: its bytes are kept as
// "saveFileList.save.damaged-" + the local date and time `now` as YYYYMMDD-HHMMSS (with "-2",
// "-3", … when that name is taken: an earlier copy is never replaced), *keptAs (if given) gets
// that file name, and a new list is started. A list that cannot be read at all (an I/O error,
// not a regular file) is left as it is and the registration fails.
RegisterStatus RegisterProject(const std::filesystem::path& root, std::string_view folderName,
                               std::string* keptAs = nullptr,
                               const LocalDateTime& now = CurrentLocalDateTime());

}  // namespace pomelu
