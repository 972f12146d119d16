// Replacing several files of one folder together, so that after a crash, a kill or a full disk
// at any moment the folder holds either all the old files or all the new ones, never a mix; and
// finding the temporary files that crashed runs left behind.
//
// How a set is replaced:
//   1. every new file is written beside its target under a temporary name and flushed
//      (StageFile, any thread, one file each);
//   2. a small commit record naming every (temporary, target) pair is written, flushed and renamed
//      into place as kCommitRecordName: from now on the set is as good as replaced;
//   3. each temporary file is renamed over its target;
//   4. the record is removed.
// A crash before 2 leaves the old files and some temporaries (leftovers, see below); a crash
// after 2 leaves a record that RecoverFileSet completes: it renames whatever temporary is still
// there, then removes the record. Renames within one folder need no space, so a full disk stops
// a set only before step 2, and then nothing has changed.
//
// Threads: any function on any thread. Commits and recoveries of this process run one at a
// time, and leftover removal never takes a temporary this process is still writing; two
// processes must not commit into the same folder at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

// The commit record of a set that is being replaced; it exists only between steps 2 and 4.
inline constexpr char kCommitRecordName[] = ".store-in-progress";

// A new file written beside its target: both live in the same folder.
struct StagedFile {
  std::filesystem::path temp;
  std::filesystem::path target;
};

// Our temporary names: the target's file name + ".tmp-" + process id + "-" + a counter, for
// instance "l-3.png_2.tmp-4711-12". WriteFileAtomic (atomic_file.h) uses the same pattern.
std::string TemporaryNameFor(std::string_view targetName);
// True when `name` has that pattern; then *target (if given) is the target's file name and *pid
// (if given) the id of the process that wrote it.
bool IsTemporaryName(std::string_view name, std::string* target = nullptr, long* pid = nullptr);

// Step 1 for one file: writes `bytes` to a new temporary file beside `target` and flushes it to
// the device; `target` itself is not touched. The parent folder must exist. On failure nothing
// is left behind.
std::error_code StageFile(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                          StagedFile& staged);
// Removes the temporary files of a set that will not be committed.
void DiscardStaged(std::span<const StagedFile> staged);
// For a caller that renamed staged files into place itself (WriteFileAtomic): they are no
// longer this process's temporaries in flight.
void ForgetStaged(std::span<const StagedFile> staged);

// Steps 2 to 4 for files staged in `folder` (every target directly in it). A record left by an
// earlier run is completed first (RecoverFileSet). When this fails before the record is in place
// the temporaries are removed and every target is as before; when it fails after, the record
// stays and the set is completed by the next RecoverFileSet. An empty set does nothing.
std::error_code CommitFileSet(const std::filesystem::path& folder,
                              std::span<const StagedFile> staged);

// Completes the set whose commit record lies in `folder`, if any, and removes the record. A
// record that is damaged, or that names anything but our temporaries of plain file names in this
// folder, is removed without renaming anything. *completed (if given) tells whether a record was
// found and completed.
std::error_code RecoverFileSet(const std::filesystem::path& folder, bool* completed = nullptr);

// Removes the regular files directly in `folder` whose names are our temporary pattern and
// that no running process is still writing: those of this process that are not staged or being
// written at the moment, and those of processes that no longer run. Nothing else is touched;
// subfolders are not entered and links are not followed. While a commit record lies in the
// folder (RecoverFileSet could not complete it yet) nothing is removed: the set still needs its
// temporaries. Returns how many went.
// With `onlyTarget`, only the temporaries of the target of that file name are looked at.
size_t RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                                 std::string_view onlyTarget = {});

// Creates a new, empty temporary file beside `target` under our temporary name, exclusively and
// without following a link, open for writing in `fd`; it counts as being written (no leftover
// removal takes it) until ForgetStaged or DiscardStaged of {temp, target}.
std::error_code CreateTemporaryFor(const std::filesystem::path& target, std::filesystem::path& temp,
                                   int& fd);

// For tests of crash safety: CommitFileSet stops after step `step` as a killed process would,
// leaving everything on disk as it is, and returns std::errc::interrupted. The steps: 0 the files
// are staged, 1 the record is written and flushed beside its place, 2 the record is in place,
// 2 + i the i-th of n temporaries is renamed (2 + n: all are, the record is still there). -1
// turns it off. Any thread; meant to be set while nothing commits.
void SetCommitStopForTesting(int step);

// For tests of failing writes: StageFile fails with std::errc::no_space_on_device, leaving
// nothing behind, for every target whose file name `fails` accepts, as a full disk would. An
// empty function turns it off. Any thread; meant to be set while nothing is staged.
void SetStageFailureForTesting(std::function<bool(const std::string& targetName)> fails);

}  // namespace engine
