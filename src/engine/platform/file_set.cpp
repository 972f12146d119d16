// Replacing a set of files of one folder together; see file_set.h. Any thread: the shared state
// (the counter that keeps temporary names apart, the temporaries in flight, the commit lock and
// the test stop) is atomic or under its own mutex.
#include "engine/platform/file_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>

#include "engine/platform/atomic_file.h"
#include "engine/platform/binary_io.h"
#include "engine/platform/file_access.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr uint32_t kRecordMagic = 0x54455350;  // "PSET"
constexpr uint32_t kRecordVersion = 1;
// A record names a page's pictures: a dozen pairs. Anything this large is not ours.
constexpr size_t kMaxRecordBytes = size_t{1} << 20;
constexpr uint32_t kMaxRecordPairs = 4096;

std::atomic<uint64_t> g_temp_counter{0};
std::atomic<int> g_stop_after{-1};

std::mutex g_stage_failure_mutex;
std::function<bool(const std::string&)> g_stage_failure;

bool StageFailsForTesting(const fs::path& target) {
  std::lock_guard<std::mutex> lock(g_stage_failure_mutex);
  return g_stage_failure && g_stage_failure(target.filename().string());
}

// One commit or recovery at a time in this process: a page write in the background and a
// recovery on the main thread must not complete the same record together.
std::mutex g_commit_mutex;

// The temporaries this process is writing or has staged and not yet committed or discarded:
// never leftovers, whoever looks. A name is added before its file is created.
std::mutex g_in_flight_mutex;
std::set<std::string> g_in_flight;

void AddInFlight(const fs::path& temp) {
  std::lock_guard<std::mutex> lock(g_in_flight_mutex);
  g_in_flight.insert(temp.string());
}

void DropInFlight(const fs::path& temp) {
  std::lock_guard<std::mutex> lock(g_in_flight_mutex);
  g_in_flight.erase(temp.string());
}

void DropInFlight(std::span<const StagedFile> staged) {
  std::lock_guard<std::mutex> lock(g_in_flight_mutex);
  for (const StagedFile& s : staged) g_in_flight.erase(s.temp.string());
}

bool InFlight(const fs::path& temp) {
  std::lock_guard<std::mutex> lock(g_in_flight_mutex);
  return g_in_flight.count(temp.string()) != 0;
}

std::error_code LastError() {
  return {errno, std::generic_category()};
}

bool StopHere(int step) {
  return g_stop_after.load(std::memory_order_relaxed) == step;
}

std::error_code Interrupted() {
  return std::make_error_code(std::errc::interrupted);
}

// Writes all of `data`, resuming after interrupted or partial writes.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One component that stays in its folder.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

uint64_t Checksum(std::span<const uint8_t> bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::vector<uint8_t> RecordBytes(std::span<const StagedFile> staged) {
  BinaryWriter w;
  w.WriteUInt32(kRecordMagic);
  w.WriteUInt32(kRecordVersion);
  w.WriteUInt32(static_cast<uint32_t>(staged.size()));
  for (const StagedFile& s : staged) {
    w.WriteString(s.temp.filename().string());
    w.WriteString(s.target.filename().string());
  }
  w.WriteInt64(static_cast<int64_t>(Checksum(w.bytes())));
  return w.TakeBytes();
}

// The pairs of a record, or false when it is damaged or names anything but our temporaries of
// plain names in `folder`.
bool ParseRecord(std::span<const uint8_t> bytes, const fs::path& folder,
                 std::vector<StagedFile>& out) {
  if (bytes.size() < 8) return false;
  const auto body = bytes.first(bytes.size() - 8);
  BinaryReader tail(bytes.last(8));
  if (static_cast<uint64_t>(tail.ReadInt64()) != Checksum(body)) return false;
  BinaryReader r(body);
  if (r.ReadUInt32() != kRecordMagic || r.ReadUInt32() != kRecordVersion) return false;
  const uint32_t n = r.ReadUInt32();
  if (!r.ok() || n > kMaxRecordPairs) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string temp = r.ReadString();
    const std::string target = r.ReadString();
    std::string tempTarget;
    if (!r.ok() || !IsPlainName(target) || target == kCommitRecordName ||
        !IsTemporaryName(temp, &tempTarget) || tempTarget != target)
      return false;
    out.push_back({folder / temp, folder / target});
  }
  return r.ok() && r.AtEnd();
}

bool IsRegularFile(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Steps 3 and 4 once the record is in place: renames every temporary that is still there over
// its target, then removes the record. A target that can never be replaced (a folder stands
// there) loses its temporary instead, so one bad name cannot block the folder for good; any
// other failure stops and leaves the record for the next recovery. `stopBase` >= 0 numbers the
// renames for the test stop (commit only).
std::error_code CompleteSet(const fs::path& folder, std::span<const StagedFile> pairs,
                            int stopBase) {
  int renamed = 0;
  for (const StagedFile& p : pairs) {
    // In a commit every temporary is there; one that went (removed by someone else) means its
    // target would silently stay old.
    if (stopBase >= 0 && !IsRegularFile(p.temp))
      return std::make_error_code(std::errc::no_such_file_or_directory);
    if (IsRegularFile(p.temp)) {
      NoteFileAccess(FileOp::kRename, p.target);
      if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
        if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR)
          return LastError();
        ::unlink(p.temp.c_str());
      }
    }
    ++renamed;
    if (stopBase >= 0 && StopHere(stopBase + renamed)) return Interrupted();
  }
  // The renames reach the device before the record goes. Its removal needs no flush of its own:
  // a record that comes back after a power cut finds its temporaries gone and renames nothing.
  SyncFolder(folder);
  if (::unlink((folder / kCommitRecordName).c_str()) != 0 && errno != ENOENT) return LastError();
  return {};
}

// RecoverFileSet with g_commit_mutex held.
std::error_code RecoverLocked(const fs::path& folder, bool* completed) {
  if (completed) *completed = false;
  const fs::path recordPath = folder / kCommitRecordName;
  NoteFileAccess(FileOp::kList, recordPath);
  if (!IsRegularFile(recordPath)) return {};
  std::vector<uint8_t> bytes;
  std::vector<StagedFile> pairs;
  if (ReadWholeFile(recordPath, bytes, kMaxRecordBytes) || !ParseRecord(bytes, folder, pairs)) {
    // Not a record we can trust: rename nothing. Its temporaries are leftovers now.
    if (::unlink(recordPath.c_str()) != 0 && errno != ENOENT) return LastError();
    return {};
  }
  if (auto ec = CompleteSet(folder, pairs, -1)) return ec;
  if (completed) *completed = true;
  return {};
}

bool ProcessRunning(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string TemporaryNameFor(std::string_view targetName) {
  std::string name(targetName);
  name += kTempInfix;
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(g_temp_counter++);
  return name;
}

bool IsTemporaryName(std::string_view name, std::string* target, long* pid) {
  // <target>.tmp-<pid>-<counter>; the last ".tmp-" counts, a target may hold one itself.
  const size_t at = name.rfind(kTempInfix);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view rest = name.substr(at + kTempInfix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pidText = rest.substr(0, dash), counter = rest.substr(dash + 1);
  if (!AllDigits(pidText) || !AllDigits(counter) || pidText.size() > 18) return false;
  if (target) *target = std::string(name.substr(0, at));
  if (pid) std::from_chars(pidText.data(), pidText.data() + pidText.size(), *pid);
  return true;
}

std::error_code CreateTemporaryFor(const fs::path& target, fs::path& temp, int& fd) {
  if (target.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
  // Unique per process and call, so concurrent writers of different (or even the same) target
  // never share a temporary file; O_EXCL guards against leftovers of a crashed run and never
  // follows a link planted under the name.
  fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target.parent_path() / TemporaryNameFor(target.filename().string());
    AddInFlight(temp);
    NoteFileAccess(FileOp::kOpen, temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      DropInFlight(temp);
      if (err != EEXIST) return {err, std::generic_category()};
    }
  }
  if (fd < 0) return std::make_error_code(std::errc::file_exists);
  return {};
}

std::error_code StageFile(const fs::path& target, std::span<const uint8_t> bytes,
                          StagedFile& staged) {
  if (target.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
  if (StageFailsForTesting(target)) return std::make_error_code(std::errc::no_space_on_device);
  fs::path temp;
  int fd = -1;
  if (auto ec = CreateTemporaryFor(target, temp, fd)) return ec;
  std::error_code ec;
  NoteFileAccess(FileOp::kWrite, temp);
  NoteFileAccess(FileOp::kFlush, temp);
  NoteFlush();
  if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) ec = LastError();
  if (::close(fd) != 0 && !ec) ec = LastError();
  if (ec) {
    ::unlink(temp.c_str());
    DropInFlight(temp);
    return ec;
  }
  staged = {std::move(temp), target};
  return {};
}

void DiscardStaged(std::span<const StagedFile> staged) {
  for (const StagedFile& s : staged) {
    if (s.temp.empty()) continue;
    NoteFileAccess(FileOp::kRemove, s.temp);
    ::unlink(s.temp.c_str());
  }
  DropInFlight(staged);
}

void ForgetStaged(std::span<const StagedFile> staged) {
  DropInFlight(staged);
}

std::error_code CommitFileSet(const fs::path& folder, std::span<const StagedFile> staged) {
  if (staged.empty()) return {};
  const fs::path dir = (folder / "x").parent_path();  // without a trailing separator
  for (const StagedFile& s : staged) {
    if (s.temp.parent_path() != dir || s.target.parent_path() != dir) {
      DiscardStaged(staged);
      return std::make_error_code(std::errc::invalid_argument);
    }
  }
  std::lock_guard<std::mutex> lock(g_commit_mutex);
  // A killed process forgets what it was writing: its temporaries become leftovers.
  auto interrupted = [&](std::span<const StagedFile> more) {
    ForgetStaged(staged);
    ForgetStaged(more);
    return Interrupted();
  };
  if (StopHere(0)) return interrupted({});
  // A set an earlier run left half done goes first: its record has the one place there is.
  if (auto ec = RecoverLocked(folder, nullptr)) {
    DiscardStaged(staged);
    return ec;
  }
  const fs::path recordPath = folder / kCommitRecordName;
  StagedFile record;
  if (auto ec = StageFile(recordPath, RecordBytes(staged), record)) {
    DiscardStaged(staged);
    return ec;
  }
  if (StopHere(1)) return interrupted({&record, 1});
  if (::rename(record.temp.c_str(), recordPath.c_str()) != 0) {
    const auto ec = LastError();
    DiscardStaged({&record, 1});
    DiscardStaged(staged);
    return ec;
  }
  NoteFileAccess(FileOp::kRename, recordPath);
  ForgetStaged({&record, 1});
  // The record must be on the device before any target changes.
  SyncFolder(folder);
  if (StopHere(2)) return interrupted({});
  const auto ec = CompleteSet(folder, staged, 2);
  ForgetStaged(staged);
  return ec;
}

std::error_code RecoverFileSet(const fs::path& folder, bool* completed) {
  std::lock_guard<std::mutex> lock(g_commit_mutex);
  return RecoverLocked(folder, completed);
}

size_t RemoveLeftoverTemporaries(const fs::path& folder, std::string_view onlyTarget) {
  NoteFileAccess(FileOp::kList, folder);
  if (IsRegularFile(folder / kCommitRecordName)) return 0;
  size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    long pid = 0;
    std::string target;
    if (!IsTemporaryName(name, &target, &pid)) continue;
    if (!onlyTarget.empty() && target != onlyTarget) continue;
    if (pid == static_cast<long>(::getpid()) ? InFlight(it->path()) : ProcessRunning(pid)) continue;
    if (!IsRegularFile(it->path())) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void SetCommitStopForTesting(int step) {
  g_stop_after.store(step, std::memory_order_relaxed);
}

void SetStageFailureForTesting(std::function<bool(const std::string&)> fails) {
  std::lock_guard<std::mutex> lock(g_stage_failure_mutex);
  g_stage_failure = std::move(fails);
}

}  // namespace engine
