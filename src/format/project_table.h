// The page and layer table of a project folder, "projectInfo.data": page count, layer count,
// then per page its picture name and its layers' picture names (7-bit length-prefixed UTF-8),
// and, for a project the user named, a name footer after the last page record. Readers of the
// table take exactly the page records the header counts and look no further, so the footer is
// invisible to them. Plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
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
  // The name the user gave the project; empty: none (the folder's time stamp names it).
  std::string name;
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
  kTrailingBytes,  // bytes after the last page record that are no name footer; the pages
                   // read are all there
};

inline constexpr char kNameFooterMagic[] = "PomeluNm";  // the last 8 bytes of a named table
inline constexpr size_t kNameFooterFixedBytes = 4 + 8;  // the length and the magic

// The name in the footer at the end of `tail` (the last bytes of a table file, or all of them);
// empty when there is none or it is damaged.
std::string ReadNameFooter(std::span<const uint8_t> tail);

// What a project name may be: one plain file name of at most kMaxProjectNameCharacters
// characters, without control characters and without blanks at its ends.
inline constexpr size_t kMaxProjectNameCharacters = 64;
enum class NameProblem { kNone, kEmpty, kTooLong, kBadCharacter };
NameProblem CheckProjectName(std::string_view name);

// The name in the table file of the project folder `folder` (empty without one, or when the file
// is missing or damaged). The caller checks that the folder is one plain name under its root.
std::string ReadProjectName(const std::filesystem::path& folder);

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
