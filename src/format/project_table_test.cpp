// Tests of "projectInfo.data": exact bytes, and damaged tables that must not crash the reader.
#include "format/project_table.h"

#include <gtest/gtest.h>

namespace pomelu {
namespace {

using Bytes = std::vector<uint8_t>;

// Two layers and an empty name, so the writer adds no footer and the file ends with the last layer
// name.
ProjectTable OnePage() {
  return {2, {{"p-11830.png", {"l-11831.png", "l-11832.png"}}}, {}};
}

TEST(ProjectTableTest, OnePageProjectBytes) {
  // The counts are four-byte integers with the low byte first.
  Bytes expected = {1, 0, 0, 0,   // page count
                    2, 0, 0, 0};  // layer count
  for (const char* name : {"p-11830.png", "l-11831.png", "l-11832.png"}) {
    expected.push_back(11);  // an 11-character name: one length byte
    expected.insert(expected.end(), name, name + 11);
  }
  const Bytes bytes = WriteProjectTable(OnePage());
  EXPECT_EQ(bytes, expected);
  // 8 header bytes plus three names of 1 + 11 bytes each make 44.
  EXPECT_EQ(bytes.size(), 8u + 3 * 12);
  const auto read = ReadProjectTable(bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.table, OnePage());
}

TEST(ProjectTableTest, NonAsciiNamesCountBytes) {
  const ProjectTable table{1, {{"p页一.png", {"l层.png"}}}, {}};
  // Offset 8 is the first byte after the two four-byte counts, so it holds the length of the page
  // name.
  const Bytes bytes = WriteProjectTable(table);
  // "p页一.png": 1 + 3 + 3 + 4 bytes.
  EXPECT_EQ(bytes[8], 11);
  const auto read = ReadProjectTable(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.table, table);
}

TEST(ProjectTableTest, DamagedTablesGiveWhatTheyHold) {
  const Bytes good = WriteProjectTable(
      {2, {{"p1.png", {"l1.png", "l2.png"}}, {"p2.png", {"l3.png", "l4.png"}}}, {}});
  // Each page is three names of six characters with a length byte each, 21 bytes, so the second
  // page starts at offset 29.
  const size_t firstPageEnd = 8 + 3 * 7;

  struct Case {
    const char* what;
    Bytes bytes;
    TableError error;
    size_t pages;
  };
  // Edits a copy of the good table, so no case sees another's damage. Offsets 0 to 3 are the page
  // count and 4 to 7 the layer count, low byte first: {3, 0x7F} declares 0x7F000002 pages, {6,
  // 0x10} 0x100002 layers.
  auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> edits) {
    Bytes b = good;
    for (auto [at, v] : edits) b[at] = v;
    return b;
  };
  // A header with sound counts and nothing behind it is truncated, while counts that are
  // impossible in themselves are bad. A huge page count is not refused up front: the reader takes
  // the two pages present and then runs out. Edits at 9 and 10 turn "p1.png" into "...png".
  const Case cases[] = {
      {"empty file", {}, TableError::kTruncated, 0},
      {"header cut", Bytes(good.begin(), good.begin() + 6), TableError::kTruncated, 0},
      {"header only", Bytes(good.begin(), good.begin() + 8), TableError::kTruncated, 0},
      {"inside a name", Bytes(good.begin(), good.begin() + firstPageEnd + 3),
       TableError::kTruncated, 1},
      {"fewer pages than counted", with({{0, 3}}), TableError::kTruncated, 2},
      {"huge page count", with({{3, 0x7F}}), TableError::kTruncated, 2},
      {"zero pages", with({{0, 0}}), TableError::kBadCounts, 0},
      {"negative page count", with({{3, 0x80}}), TableError::kBadCounts, 0},
      {"layer count beyond file", with({{6, 0x10}}), TableError::kBadCounts, 0},
      {"negative layer count", with({{7, 0xFF}}), TableError::kBadCounts, 0},
      {"name length beyond file", with({{firstPageEnd, 0xFF}}), TableError::kTruncated, 1},
      {"name with a path", with({{firstPageEnd + 2, '/'}}), TableError::kUnsafeName, 1},
      {"name of dots", with({{9, '.'}, {10, '.'}}), TableError::kUnsafeName, 0},
  };
  for (const auto& c : cases) {
    const auto read = ReadProjectTable(c.bytes);
    EXPECT_EQ(read.error, c.error) << c.what;
    EXPECT_EQ(read.table.pages.size(), c.pages) << c.what;
    // A page is added only after its last layer name has been read, so even a table that fails
    // halfway holds no partial page.
    for (const auto& page : read.table.pages) EXPECT_EQ(page.layerPicNames.size(), 2u) << c.what;
  }

  // One extra byte is shorter than the 12 fixed bytes of a footer, so it cannot be a name, yet
  // both pages are kept.
  Bytes trailing = good;
  trailing.push_back(0);
  const auto read = ReadProjectTable(trailing);
  EXPECT_EQ(read.error, TableError::kTrailingBytes);
  EXPECT_EQ(read.table.pages.size(), 2u);
}

}  // namespace
}  // namespace pomelu

namespace pomelu {
namespace {

// A named table keeps its page records byte for byte (what readers of the table take) and adds
// the name after them; the name is read from the whole file or from its last bytes alone.
TEST(ProjectTableName, AFooterAfterThePageRecordsThatReadersOfTheTableNeverReach) {
  ProjectTable named{2, {{"p1.png", {"l1.png", "l2.png"}}}, "Walk cycle 走"};
  ProjectTable plain = named;
  plain.name.clear();
  const std::vector<uint8_t> a = WriteProjectTable(named), b = WriteProjectTable(plain);
  ASSERT_GT(a.size(), b.size());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin())) << "the records stay as they were";
  const TableReadResult read = ReadProjectTable(a);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.table, named);
  // The footer is 27 bytes: the name string takes 1 + 14, the last character counting three, and
  // the length and magic take 12.
  EXPECT_EQ(ReadNameFooter(std::span(a).last(a.size() - b.size())), named.name);
  // Damage after the records is trailing bytes: the pages read, the name does not.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } damaged[] = {
      {"magic", a.size() - 1, 'x'}, {"length", a.size() - 12, 200}, {"string length", b.size(), 3}};
  // Each edit trips a different check. The magic no longer matches; a length of 200 exceeds the 15
  // bytes before the fixed part; a string length of 3 instead of 14 leaves bytes unread inside the
  // footer.
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = a;
    bad[c.at] = c.value;
    const TableReadResult r = ReadProjectTable(bad);
    EXPECT_EQ(r.error, TableError::kTrailingBytes);
    EXPECT_EQ(r.table.pages, named.pages);
    EXPECT_EQ(r.table.name, "");
  }
}

TEST(ProjectTableName, ANameIsOnePlainFileNameOfASaneLength) {
  std::string longest;
  // Each character takes three bytes, so the longest name is 192 bytes long: the limit counts
  // characters, not bytes.
  for (size_t i = 0; i < kMaxProjectNameCharacters; ++i) longest += "画";
  struct Case {
    std::string name;
    NameProblem want;
  } cases[] = {
      {"Walk cycle", NameProblem::kNone},
      {longest, NameProblem::kNone},
      {"", NameProblem::kEmpty},
      {longest + "x", NameProblem::kTooLong},
      {"a/b", NameProblem::kBadCharacter},
      {"a\\b", NameProblem::kBadCharacter},
      {"..", NameProblem::kBadCharacter},
      {"x..y", NameProblem::kBadCharacter},
      {".", NameProblem::kBadCharacter},
      {"line\nbreak", NameProblem::kBadCharacter},
      {"del\x7f", NameProblem::kBadCharacter},
      {" lead", NameProblem::kBadCharacter},
      {"trail ", NameProblem::kBadCharacter},
  };
  // Control characters are caught while counting, before the length check; separators and dot
  // names are left to the plain file name check at the end.
  for (const Case& c : cases) EXPECT_EQ(CheckProjectName(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace pomelu
