// Reading and writing "projectInfo.data"; see project_table.h. Any thread.
#include "format/project_table.h"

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
  return w.TakeBytes();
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
  if (!r.AtEnd()) out.error = TableError::kTrailingBytes;
  return out;
}

}  // namespace pomelu
