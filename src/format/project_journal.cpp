// Writing and reading the journal of the open project; see project_journal.h. Any thread.
#include "format/project_journal.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/atomic_file.h"
#include "engine/platform/binary_io.h"
#include "engine/platform/file_access.h"
#include "format/project_files.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {
constexpr char kMagic[4] = {'P', 'M', 'J', '1'};
// A journal is a few KB; one of a project of many thousand pages stays far below this.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;
}  // namespace

std::vector<uint8_t> WriteProjectJournal(const ProjectJournal& j) {
  engine::BinaryWriter w;
  w.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(kMagic), 4));
  w.WriteInt64(j.pid);
  w.WriteString(j.folder);
  w.WriteUInt8(j.saved ? 1 : 0);
  w.WriteInt32(j.entry.mainVersion);
  w.WriteInt32(j.entry.subVersion);
  w.WriteInt32(j.entry.releaseNum);
  w.WriteString(j.entry.fileName);
  w.WriteString(j.entry.picName);
  const std::vector<uint8_t> table = WriteProjectTable(j.table);
  w.WriteUInt32(uint32_t(table.size()));
  w.WriteBytes(table);
  return w.TakeBytes();
}

std::optional<ProjectJournal> ReadProjectJournal(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return std::nullopt;
  engine::BinaryReader r(bytes.subspan(4));
  ProjectJournal j;
  j.pid = r.ReadInt64();
  j.folder = r.ReadString();
  j.saved = r.ReadUInt8() != 0;
  j.entry.mainVersion = r.ReadInt32();
  j.entry.subVersion = r.ReadInt32();
  j.entry.releaseNum = r.ReadInt32();
  j.entry.fileName = r.ReadString();
  j.entry.picName = r.ReadString();
  const uint32_t tableBytes = r.ReadUInt32();
  if (!r.ok() || tableBytes != r.remaining()) return std::nullopt;
  TableReadResult table = ReadProjectTable(r.ReadBytes(tableBytes));
  // Every name becomes a path when the work is brought back.
  if (!table.ok() || !IsPlainFileName(j.folder) || !IsPlainFileName(j.entry.fileName) ||
      !IsPlainFileName(j.entry.picName))
    return std::nullopt;
  j.table = std::move(table.table);
  return j;
}

fs::path JournalPath(const fs::path& root, const std::string& folder) {
  return root / (folder + kJournalSuffix);
}

std::vector<ProjectJournal> FindJournals(const fs::path& root) {
  std::vector<ProjectJournal> out;
  std::error_code ec;
  std::vector<fs::path> files;
  engine::NoteFileAccess(engine::FileOp::kList, root);
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t suffix = std::strlen(kJournalSuffix);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kJournalSuffix) != 0)
      continue;
    std::error_code sec;
    if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::vector<uint8_t> bytes;
    if (engine::ReadWholeFile(f, bytes, kMaxJournalBytes)) continue;
    std::optional<ProjectJournal> j = ReadProjectJournal(bytes);
    // The journal names its own folder: a file renamed by hand is not trusted with another one.
    if (!j || f.filename().string() != j->folder + kJournalSuffix) continue;
    out.push_back(std::move(*j));
  }
  return out;
}

}  // namespace pomelu
