// Project folder naming and per-file access under the storage root; see project_files.h.
#include "format/project_files.h"

#include <algorithm>
#include <ctime>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/file_set.h"
#include "engine/platform/log.h"
#include "format/project_journal.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {

// A quarter or table file is far below this; a bigger file is damage, not data.
constexpr size_t kMaxProjectFileBytes = size_t{256} << 20;
// Suffixes tried before InitSaveFolder gives up; only reached when the root is unwritable in
// some odd way that still lets names appear taken.
constexpr int kMaxNameAttempts = 1000;

}  // namespace

// Refuses anything that could step out of a folder or be read as more than one path component.
// Callers join the name to a path only after this returns true, so a looser rule here loosens them
// all.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given because a view built from the bare literal would end at its NUL, and a
  // name holding a NUL would pass.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // Stricter than path rules need: "a..b" is an ordinary file name, yet it is refused too.
  return name.find("..") == std::string_view::npos;
}

LocalDateTime CurrentLocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0, so July 2024 arrives as 124 and 6 and leaves as
  // 2024 and 7.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalDateTime DateTimeAfterMillennium(double seconds) {
  constexpr std::time_t kMillennium = 946684800;  // 2000-01-01 00:00:00 UTC
  // Negative input is clamped to 0 and the fraction is cut off: -5 gives midnight, 90.7 gives
  // 00:01:30. gmtime_r below keeps the result independent of the device's time zone.
  const std::time_t at = kMillennium + std::time_t(std::max(0.0, seconds));
  std::tm tm{};
  gmtime_r(&at, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

SaveFolder::SaveFolder(fs::path root, Clock clock)
    : root_(std::move(root)), clock_(std::move(clock)) {}

// Without padding, different moments can share a name: 11 January and 1 November 2024 both begin
// "File2024111". The result is therefore only a base, and the callers that pick a folder add a
// suffix when it is taken.
std::string SaveFolder::ProjectFileName() const {
  const LocalDateTime t = clock_();
  return "File" + std::to_string(t.year) + std::to_string(t.month) + std::to_string(t.day) +
         std::to_string(t.hour) + std::to_string(t.minute) + std::to_string(t.second);
}

std::error_code SaveFolder::InitSaveFolder(std::string& projectFileName) const {
  return ClaimFolder(ProjectFileName(), projectFileName);
}

// Tries base, base_2, base_3 and so on. The look at the disk only skips names known to be taken;
// the claim itself is create_directory, which succeeds for just one of several racing callers.
std::error_code SaveFolder::ClaimFolder(const std::string& base,
                                        std::string& projectFileName) const {
  if (auto ec = engine::CreateDirectories(root_)) return ec;
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const std::string candidate = n == 1 ? base : base + "_" + std::to_string(n);
    const fs::path folder = root_ / candidate;
    std::error_code ec;
    engine::NoteFileAccess(engine::FileOp::kCreateFolder, folder);
    // A file of that name (an early-release project) takes the name as much as a folder does,
    // and so does the open project, whose folder may not be made yet, or a journal's.
    if (candidate == projectFileName || fs::exists(fs::symlink_status(folder, ec)) ||
        fs::exists(fs::symlink_status(JournalPath(root_, candidate), ec)))
      continue;
    // create_directory returns false without an error when the directory is already there, and a
    // file_exists error means the same for this loop. Any other error would hit the next candidate
    // too, so it ends the search.
    if (!fs::create_directory(folder, ec)) {
      if (ec && ec != std::errc::file_exists) return ec;
      continue;  // someone else made it between the look and the claim
    }
    if (auto wec = engine::WriteFileAtomic(folder / kNoMediaFileName, {})) return wec;
    // Assigned only after folder and marker both exist, so every earlier return leaves the
    // caller's name as it was.
    projectFileName = candidate;
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code SaveFolder::ChooseFolderName(std::string& projectFileName) const {
  return ChooseFolderName(ProjectFileName(), projectFileName);
}

// Looks without creating, so the chosen name is not reserved: another caller can get the same one
// until a folder or journal of that name exists.
std::error_code SaveFolder::ChooseFolderName(const std::string& base,
                                             std::string& projectFileName) const {
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const std::string candidate = n == 1 ? base : base + "_" + std::to_string(n);
    std::error_code ec;
    engine::NoteFileAccess(engine::FileOp::kList, root_ / candidate);
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    if (fs::exists(fs::symlink_status(root_ / candidate, ec))) continue;
    engine::NoteFileAccess(engine::FileOp::kList, JournalPath(root_, candidate));
    if (fs::exists(fs::symlink_status(JournalPath(root_, candidate), ec))) continue;
    projectFileName = candidate;
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

// Can be called again on a finished folder: existing directories are accepted and a marker already
// present is left as it is.
std::error_code MakeProjectFolder(const fs::path& root, std::string_view name) {
  if (!IsPlainFileName(name)) return std::make_error_code(std::errc::invalid_argument);
  const fs::path folder = root / name;
  if (auto ec = engine::CreateDirectories(folder)) return ec;
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, folder / kNoMediaFileName);
  if (fs::exists(fs::symlink_status(folder / kNoMediaFileName, ec))) return {};
  return engine::WriteFileAtomic(folder / kNoMediaFileName, {});
}

std::error_code SaveBytesToProjectFile(const fs::path& root, std::string_view projectFileName,
                                       std::span<const uint8_t> bytes, std::string_view fn) {
  // Both names are checked before the first disk access, so a refused call leaves no folder
  // behind.
  if (!IsPlainFileName(projectFileName) || !IsPlainFileName(fn)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  const fs::path folder = root / projectFileName;
  if (auto ec = engine::CreateDirectories(folder)) return ec;
  return engine::WriteFileAtomic(folder / fn, bytes);
}

std::optional<std::vector<uint8_t>> LoadFile(const fs::path& root, std::string_view projectFileName,
                                             std::string_view fn) {
  if (!IsPlainFileName(projectFileName) || !IsPlainFileName(fn)) return std::nullopt;
  const fs::path folder = root / projectFileName;
  // These calls return an error code that tests true on failure, so a true result here means there
  // is nothing to load.
  if (engine::CreateDirectories(folder)) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(folder / fn, bytes, kMaxProjectFileBytes)) return std::nullopt;
  return bytes;
}

bool ProjectFolderIsLink(const fs::path& root, std::string_view name) {
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, root / name);
  // symlink_status describes the entry itself, where status would describe its target. A missing
  // entry has another type and gives false.
  return fs::symlink_status(root / name, ec).type() == fs::file_type::symlink;
}

size_t TidyProjectFolder(const fs::path& root, std::string_view name) {
  // With an empty root the path would be relative to the working directory, and the sweep would
  // run there.
  if (root.empty() || !IsPlainFileName(name)) return 0;
  const fs::path folder = root / name;
  std::error_code ec;
  // A link to a directory has type symlink here, so it is left alone just like a file or a missing
  // entry.
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return 0;
  // Recovery goes before the sweep. A failure is only logged: the sweep still runs, and the
  // returned count does not show it.
  if ((ec = engine::RecoverFileSet(folder)))
    engine::Log("cannot complete an interrupted store in %s: %s", folder.c_str(),
                ec.message().c_str());
  const size_t removed =
      engine::RemoveLeftoverTemporaries(folder) + engine::RemoveLeftoverTemporaries(root);
  if (removed) engine::Log("removed %zu leftover temporary files", removed);
  return removed;
}

std::error_code DeleteProjectFolder(const fs::path& root, std::string_view name) {
  // An empty root would turn the name into a path under the working directory, which remove_all
  // would then delete with all its content.
  if (root.empty() || !IsPlainFileName(name)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kRemove, root / name);
  // remove_all removes a symbolic link itself and does not follow links inside the folder.
  fs::remove_all(root / name, ec);
  // remove_all reports no error for a path that does not exist, which is why deleting twice
  // succeeds.
  return ec;
}

}  // namespace pomelu
