// The page and layer table of a project folder, "projectInfo.data": page count, layer count,
// then per page its picture name and its layers' picture names (7-bit length-prefixed UTF-8).
// Plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pomelu {

inline constexpr char kProjectTableFileName[] = "projectInfo.data";

struct PageRecord {
  std::string picName;
  std::vector<std::string> layerPicNames;  // layer 0 first
  friend bool operator==(const PageRecord&, const PageRecord&) = default;
};

struct ProjectTable {
  int32_t layerCount = 0;  // layers per page as recorded; every page record holds that many
  std::vector<PageRecord> pages;
  friend bool operator==(const ProjectTable&, const ProjectTable&) = default;
};

// The file's bytes. Writes `layerCount` as the layer count and, per page, the page name and its
// first `layerCount` layer names (a page with fewer gets empty names, which readers refuse, so
// callers keep the counts consistent).
std::vector<uint8_t> WriteProjectTable(const ProjectTable& table);

enum class TableError {
  kNone,
  kTruncated,      // the file ends inside the header or a page record, or holds fewer pages than it
                   // says
  kBadCounts,      // page count below 1, or a layer count that is negative or cannot fit the file
  kUnsafeName,     // a picture name that is not a plain file name (it would leave the folder)
  kTrailingBytes,  // bytes after the last page record; the pages read are all there
};

struct TableReadResult {
  ProjectTable table;  // the header and every complete, valid page record before the fault
  int32_t declaredPageCount = 0;
  TableError error = TableError::kNone;
  bool ok() const { return error == TableError::kNone; }
};

// Never trusts the counts for allocation: records are read one at a time and reading stops at
// the first fault, so a damaged file gives what it holds, never a crash or a huge reservation.
TableReadResult ReadProjectTable(std::span<const uint8_t> bytes);

}  // namespace pomelu
