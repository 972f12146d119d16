// Reading and writing "projectInfo.data"; see project_table.h. Any thread.
#include "format/project_table.h"

#include <algorithm>

#include "engine/platform/atomic_file.h"
#include "engine/platform/binary_io.h"
#include "format/project_files.h"

namespace pomelu {

std::vector<uint8_t> WriteProjectTable(const ProjectTable& table) {
  engine::BinaryWriter w;
  w.WriteInt32(static_cast<int32_t>(table.pages.size()));
  w.WriteInt32(table.layerCount);
  for (const auto& page : table.pages) {
    w.WriteString(page.picName);
    for (int32_t j = 0; j < table.layerCount; ++j) {
      w.WriteString(static_cast<size_t>(j) < page.layerPicNames.size() ? page.layerPicNames[j]
                                                                       : std::string());
    }
  }
  if (!table.name.empty()) {
    engine::BinaryWriter name;
    name.WriteString(table.name);
    const std::vector<uint8_t> nameBytes = name.TakeBytes();
    w.WriteBytes(nameBytes);
    w.WriteUInt32(uint32_t(nameBytes.size()));
    w.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(kNameFooterMagic), 8));
  }
  return w.TakeBytes();
}

std::string ReadNameFooter(std::span<const uint8_t> tail) {
  if (tail.size() < kNameFooterFixedBytes) return {};
  const auto magic = tail.last(8);
  if (!std::equal(magic.begin(), magic.end(), kNameFooterMagic)) return {};
  engine::BinaryReader lenReader(tail.last(kNameFooterFixedBytes).first(4));
  const uint32_t len = lenReader.ReadUInt32();
  if (len == 0 || len > tail.size() - kNameFooterFixedBytes) return {};
  engine::BinaryReader r(tail.subspan(tail.size() - kNameFooterFixedBytes - len, len));
  std::string name = r.ReadString();
  // A name that does not pass the check (damage, or a file made elsewhere) is not shown.
  if (!r.ok() || !r.AtEnd() || CheckProjectName(name) != NameProblem::kNone) return {};
  return name;
}

std::string ReadProjectName(const std::filesystem::path& folder) {
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(folder / kProjectTableFileName, bytes, size_t{64} << 20)) return {};
  return ReadNameFooter(bytes);
}

NameProblem CheckProjectName(std::string_view name) {
  if (name.empty()) return NameProblem::kEmpty;
  size_t characters = 0;
  for (unsigned char c : name) {
    if ((c & 0xC0) != 0x80) ++characters;
    if (c < 0x20 || c == 0x7F) return NameProblem::kBadCharacter;
  }
  if (characters > kMaxProjectNameCharacters) return NameProblem::kTooLong;
  // Blanks at the ends are invisible in a list and easy to type by mistake.
  if (name.front() == ' ' || name.back() == ' ') return NameProblem::kBadCharacter;
  if (!IsPlainFileName(name)) return NameProblem::kBadCharacter;
  return NameProblem::kNone;
}

TableReadResult ReadProjectTable(std::span<const uint8_t> bytes) {
  TableReadResult out;
  engine::BinaryReader r(bytes);
  const int32_t pageCount = r.ReadInt32();
  const int32_t layerCount = r.ReadInt32();
  if (!r.ok()) {
    out.error = TableError::kTruncated;
    return out;
  }
  out.declaredPageCount = pageCount;
  out.table.layerCount = layerCount;
  // Every name takes at least its one length byte, so a page needs layerCount + 1 bytes.
  if (pageCount < 1 || layerCount < 0 || static_cast<uint64_t>(layerCount) + 1 > r.remaining()) {
    out.error = r.remaining() == 0 && pageCount >= 1 && layerCount >= 0 ? TableError::kTruncated
                                                                        : TableError::kBadCounts;
    return out;
  }
  auto readName = [&](std::string& name) {
    name = r.ReadString();
    if (!r.ok()) {
      out.error = TableError::kTruncated;
      return false;
    }
    if (!IsPlainFileName(name)) {
      out.error = TableError::kUnsafeName;
      return false;
    }
    return true;
  };
  for (int32_t i = 0; i < pageCount; ++i) {
    PageRecord page;
    if (!readName(page.picName)) return out;
    // Grown name by name: memory follows what the file holds, not what its counts claim.
    for (int32_t j = 0; j < layerCount; ++j) {
      if (!readName(page.layerPicNames.emplace_back())) return out;
    }
    out.table.pages.push_back(std::move(page));
  }
  if (!r.AtEnd()) {
    const auto rest = bytes.last(r.remaining());
    out.table.name = ReadNameFooter(rest);
    // Only a footer that fills the rest exactly is one.
    engine::BinaryWriter probe;
    probe.WriteString(out.table.name);
    if (out.table.name.empty() || probe.TakeBytes().size() + kNameFooterFixedBytes != rest.size())
      out.table.name.clear(), out.error = TableError::kTrailingBytes;
  }
  return out;
}

}  // namespace pomelu
