// Tests of the project list "saveFileList.save": exact MS-NRBF bytes of our writer, reading
// graphs that use records our writer never emits, damaged files, and registering projects.
//
// The fixtures are spelled out record by record from the published record layouts; the small
// builder only appends little-endian int32s, single bytes and length-prefixed strings.
#include "format/save_file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"
#include "format/nrbf.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct B {
  Bytes b;
  B& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  B& i32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8 * i));
    return *this;
  }
  B& str(std::string_view s) {  // LengthPrefixedString; all fixture strings are below 128 bytes
    EXPECT_LT(s.size(), 128u);
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

constexpr char kLib[] = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr char kList[] =
    "System.Collections.Generic.List`1[[FileInfo, Assembly-CSharp, Version=0.0.0.0, "
    "Culture=neutral, PublicKeyToken=null]]";

// Header, library, SaveFile and the list object, as our writer lays them out for n entries.
B Prologue(int32_t n) {
  B f;
  // SerializationHeaderRecord: type 0, root id 1, header id -1, version 1.0
  f.u8(0x00).i32(1).i32(-1).i32(1).i32(0);
  // BinaryLibrary: type 12, library id 2, name
  f.u8(0x0C).i32(2).str(kLib);
  // ClassWithMembersAndTypes: type 5, object id 1, "SaveFile", 1 member "fileList",
  // member type SystemClass (3) with its class name, library id 2
  f.u8(0x05).i32(1).str("SaveFile").i32(1).str("fileList").u8(3).str(kList).i32(2);
  //   fileList = MemberReference (type 9) to object 3
  f.u8(0x09).i32(3);
  // SystemClassWithMembersAndTypes: type 4, object id 3, the list class, 3 members;
  // types Class (4), Primitive (0), Primitive (0); then "FileInfo[]" in library 2, Int32 (8),
  // Int32 (8); no library id for a system class
  f.u8(0x04).i32(3).str(kList).i32(3).str("_items").str("_size").str("_version");
  f.u8(4).u8(0).u8(0).str("FileInfo[]").i32(2).u8(8).u8(8);
  //   _items = MemberReference to object 4, _size = n, _version = n
  f.u8(0x09).i32(4).i32(n).i32(n);
  // BinaryArray: type 7, object id 4, Single (0), rank 1, length n, element type Class (4)
  // "FileInfo" in library 2
  f.u8(0x07).i32(4).u8(0).i32(1).i32(n).u8(4).str("FileInfo").i32(2);
  //   the elements: MemberReferences to objects 5 … 4 + n
  for (int32_t i = 0; i < n; ++i) f.u8(0x09).i32(5 + i);
  return f;
}

// The FileInfo class record with member names and types, for object `id`.
void FileInfoClass(B& f, int32_t id) {
  // ClassWithMembersAndTypes: type 5, id, "FileInfo", 5 members; types Primitive ×3, String (1)
  // ×2; additional info Int32 (8) ×3; library id 2
  f.u8(0x05).i32(id).str("FileInfo").i32(5);
  f.str("mainVersion").str("subVersion").str("releaseNum").str("fileName").str("picName");
  f.u8(0).u8(0).u8(0).u8(1).u8(1).u8(8).u8(8).u8(8).i32(2);
}

Bytes OurBytes(const std::vector<FileInfo>& entries) {
  const auto n = static_cast<int32_t>(entries.size());
  B f = Prologue(n);
  int32_t stringId = 5 + n;
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0) {
      FileInfoClass(f, 5);
    } else {
      // ClassWithId: type 1, object id, metadata of object 5
      f.u8(0x01).i32(5 + i).i32(5);
    }
    const auto& e = entries[static_cast<size_t>(i)];
    f.i32(e.mainVersion).i32(e.subVersion).i32(e.releaseNum);
    // BinaryObjectString: type 6, object id, value
    f.u8(0x06).i32(stringId++).str(e.fileName);
    f.u8(0x06).i32(stringId++).str(e.picName);
  }
  f.u8(0x0B);  // MessageEnd
  return f.b;
}

std::vector<FileInfo> Entries(int n) {
  std::vector<FileInfo> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(MakeCurrentFileInfo("File2024703" + std::to_string(i)));
    v.back().releaseNum = i % 2 ? 4 : 5;
  }
  return v;
}

TEST(SaveFileListTest, ExactBytesForZeroOneAndFiveEntries) {
  for (int n : {0, 1, 5}) {
    const SaveFile list{Entries(n)};
    const Bytes bytes = SerializeSaveFile(list);
    EXPECT_EQ(bytes, OurBytes(list.fileList)) << n << " entries";
    const auto back = DeserializeSaveFile(bytes);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.list, list);
  }
  // Spot-check the start of the one-entry file against the literal bytes.
  const Bytes one = SerializeSaveFile({Entries(1)});
  const Bytes start = {0x00, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0,
                       0,    0, 0, 0, 0, 0x0C, 2,    0,    0,    0, 70};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), one.begin()));
  EXPECT_EQ(one.back(), 0x0B);
}

TEST(SaveFileListTest, NonAsciiNamesAreCountedInBytes) {
  FileInfo e = MakeCurrentFileInfo("动画一");  // 9 bytes of UTF-8, 3 characters
  const Bytes bytes = SerializeSaveFile({{e}});
  EXPECT_EQ(bytes, OurBytes({e}));
  const Bytes coded = {0x06, 6, 0, 0, 0, 9, 0xE5, 0x8A, 0xA8};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), coded.begin(), coded.end()), bytes.end());
  const auto back = DeserializeSaveFile(bytes);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.list.fileList.at(0).picName, "动画一_thumbnail.png");
}

// A list as the formatter writes it after growth: spare capacity as null runs, a string shared
// by reference, a null string, and another build's library name.
TEST(SaveFileListTest, ReadsNullRunsReferencesAndOtherLibraryNames) {
  B f;
  f.u8(0x00).i32(1).i32(-1).i32(1).i32(0);  // header, root 1
  // BinaryLibrary of an unrelated build name: readers go by class name only.
  f.u8(0x0C).i32(2).str("Assembly-CSharp, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null");
  f.u8(0x05).i32(1).str("SaveFile").i32(1).str("fileList").u8(3).str(kList).i32(2);
  f.u8(0x09).i32(3);  // fileList → 3
  f.u8(0x04).i32(3).str(kList).i32(3).str("_items").str("_size").str("_version");
  f.u8(4).u8(0).u8(0).str("FileInfo[]").i32(2).u8(8).u8(8);
  f.u8(0x09).i32(4).i32(3).i32(17);  // _items → 4, _size 3, _version 17
  // BinaryArray of capacity 262: three entries, then 259 null slots in three kinds of record.
  f.u8(0x07).i32(4).u8(0).i32(1).i32(262).u8(4).str("FileInfo").i32(2);
  f.u8(0x09).i32(5).u8(0x09).i32(6).u8(0x09).i32(7);
  f.u8(0x0A);          // ObjectNull: 1
  f.u8(0x0D).u8(200);  // ObjectNullMultiple256: 200
  f.u8(0x0E).i32(58);  // ObjectNullMultiple: 58
  FileInfoClass(f, 5);
  f.i32(1).i32(0).i32(3);
  f.u8(0x06).i32(8).str("FileA");
  f.u8(0x06).i32(9).str("FileA_thumbnail.png");
  f.u8(0x01).i32(6).i32(5);  // ClassWithId, metadata 5
  f.i32(1).i32(0).i32(5);
  f.u8(0x09).i32(8);  // fileName: MemberReference to the string "FileA"
  f.u8(0x0A);         // picName: ObjectNull
  f.u8(0x01).i32(7).i32(5);
  f.i32(1).i32(0).i32(5);
  f.u8(0x06).i32(10).str("FileB");
  f.u8(0x09).i32(9);  // shares the first entry's thumbnail string
  f.u8(0x0B);

  const auto back = DeserializeSaveFile(f.b);
  ASSERT_TRUE(back.ok) << back.error;
  ASSERT_EQ(back.list.fileList.size(), 3u);
  EXPECT_EQ(back.list.fileList[0], (FileInfo{1, 0, 3, "FileA", "FileA_thumbnail.png"}));
  EXPECT_EQ(back.list.fileList[1], (FileInfo{1, 0, 5, "FileA", ""}));
  EXPECT_EQ(back.list.fileList[2], (FileInfo{1, 0, 5, "FileB", "FileA_thumbnail.png"}));

  // A null run that passes the end of its array is damage.
  Bytes bad = f.b;
  const Bytes run = {0x0E, 58, 0, 0, 0};
  auto at = std::search(bad.begin(), bad.end(), run.begin(), run.end());
  ASSERT_NE(at, bad.end());
  at[1] = 59;
  EXPECT_FALSE(DeserializeSaveFile(bad).ok);
}

// Untyped members, boxed primitives, an object array and an entry written inline.
TEST(SaveFileListTest, ReadsObjectArraysAndBoxedPrimitives) {
  B f;
  f.u8(0x00).i32(1).i32(-1).i32(1).i32(0);
  f.u8(0x0C).i32(2).str(kLib);
  // ClassWithMembers (type 3): no member types, so every value is a record.
  f.u8(0x03).i32(1).str("SaveFile").i32(1).str("fileList").i32(2);
  f.u8(0x09).i32(3);
  // SystemClassWithMembers (type 2), values as records: _items, then boxed Int32s
  f.u8(0x02).i32(3).str(kList).i32(3).str("_items").str("_size").str("_version");
  f.u8(0x09).i32(4);
  f.u8(0x08).u8(8).i32(1);  // MemberPrimitiveTyped Int32 1
  f.u8(0x08).u8(8).i32(0);
  // ArraySingleObject (type 16): id 4, length 2; the entry written inline, then a null
  f.u8(0x10).i32(4).i32(2);
  f.u8(0x03).i32(5).str("FileInfo").i32(5);
  f.str("mainVersion").str("subVersion").str("releaseNum").str("fileName").str("picName").i32(2);
  f.u8(0x08).u8(8).i32(1).u8(0x08).u8(8).i32(0).u8(0x08).u8(8).i32(4);
  f.u8(0x06).i32(6).str("Old").u8(0x06).i32(7).str("Old_thumbnail.png");
  f.u8(0x0A);
  f.u8(0x0B);

  const auto back = DeserializeSaveFile(f.b);
  ASSERT_TRUE(back.ok) << back.error;
  ASSERT_EQ(back.list.fileList.size(), 1u);
  EXPECT_EQ(back.list.fileList[0], (FileInfo{1, 0, 4, "Old", "Old_thumbnail.png"}));
}

TEST(SaveFileListTest, MalformedInputGivesAnErrorNeverACrash) {
  const Bytes good = SerializeSaveFile({Entries(5)});
  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(DeserializeSaveFile(std::span(good).first(n)).ok) << n;
  }
  // Every byte replaced by values that make lengths, counts, ids and types go wild. Any
  // outcome but a crash, hang or huge allocation is acceptable here.
  size_t rejected = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes bad = good;
      bad[i] = v;
      rejected += !DeserializeSaveFile(bad).ok;
    }
  }
  EXPECT_GT(rejected, good.size());

  struct Case {
    const char* what;
    Bytes bytes;
  };
  B deep;  // inline objects nested far beyond any real graph
  deep.u8(0x00).i32(1).i32(-1).i32(1).i32(0);
  for (int i = 1; i < 100000; ++i) deep.u8(0x10).i32(i).i32(1);
  B wrongRoot;
  wrongRoot.u8(0x00).i32(1).i32(-1).i32(1).i32(0).u8(0x06).i32(1).str("SaveFile").u8(0x0B);
  B hugeArray;
  hugeArray.u8(0x00)
      .i32(1)
      .i32(-1)
      .i32(1)
      .i32(0)
      .u8(0x10)
      .i32(1)
      .i32(0x7FFFFFFF)
      .u8(0x0E)
      .i32(0x7FFFFFFF);
  B dangling = Prologue(1);
  dangling.u8(0x0B);  // entry 5 is referred to but never written
  const Case cases[] = {
      {"empty", {}},
      {"no header", {0x0B}},
      {"wrong version", B().u8(0x00).i32(1).i32(-1).i32(2).i32(0).u8(0x0B).b},
      {"deep nesting", deep.b},
      {"root is a string", wrongRoot.b},
      {"array claims 2^31 slots", hugeArray.b},
      {"dangling reference", dangling.b},
  };
  for (const auto& c : cases) EXPECT_FALSE(DeserializeSaveFile(c.bytes).ok) << c.what;
}

// Well-formed lists built to make a reader take many times their size: one wide class reused
// record by record, or a flood of tiny objects. They are refused as damaged, and what the
// reader took stays within its bound; a real list of many short entries still reads.
TEST(SaveFileListTest, ListsThatWouldCostFarMoreThanTheirSizeAreRefused) {
  // Entries of a FileInfo class with `extra` more Byte members, each entry a ClassWithId.
  auto wide = [](int32_t entries, int32_t extra) {
    B f = Prologue(entries);
    f.u8(0x05).i32(5).str("FileInfo").i32(5 + extra);
    f.str("mainVersion").str("subVersion").str("releaseNum").str("fileName").str("picName");
    for (int32_t m = 0; m < extra; ++m) f.str(std::string("x").append(std::to_string(m)));
    f.u8(0).u8(0).u8(0).u8(1).u8(1);
    for (int32_t m = 0; m < extra; ++m) f.u8(0);
    f.u8(8).u8(8).u8(8);
    for (int32_t m = 0; m < extra; ++m) f.u8(2);  // Byte
    f.i32(2);
    for (int32_t i = 0; i < entries; ++i) {
      if (i > 0) f.u8(0x01).i32(5 + i).i32(5);
      f.i32(1).i32(0).i32(5).u8(0x0A).u8(0x0A);  // null names
      for (int32_t m = 0; m < extra; ++m) f.u8(7);
    }
    f.u8(0x0B);
    return f.b;
  };
  // A real list, then an array of `count` empty strings, each a record of six bytes.
  auto strings = [](int32_t count) {
    B f = Prologue(0);
    f.u8(0x10).i32(100).i32(count);
    for (int32_t i = 0; i < count; ++i) f.u8(0x06).i32(101 + i).u8(0);
    f.u8(0x0B);
    return f.b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case hostile[] = {
      {"a 1000-member class reused by 2000 entries", wide(2000, 995)},
      {"200,000 empty strings", strings(200000)},
      {"a million empty strings", strings(1000000)},
  };
  // A 32 MB list is refused by its size, unread.
  {
    engine::testing::TempDir tmp;
    const B start = Prologue(0);
    std::ofstream(tmp.path() / kSaveFileListFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(start.b.data()), std::streamsize(start.b.size()));
    fs::resize_file(tmp.path() / kSaveFileListFileName, size_t{32} << 20);  // sparse
    const auto read = ReadSaveFileList(tmp.path() / kSaveFileListFileName);
    EXPECT_EQ(read.status, ListStatus::kCorrupt);
    EXPECT_NE(read.error.find("damaged"), std::string::npos) << read.error;
  }
  for (const Case& c : hostile) {
    SCOPED_TRACE(c.what);
    const auto parsed = nrbf::Parse(c.bytes);
    EXPECT_FALSE(parsed.graph);
    EXPECT_NE(parsed.error.find("damaged"), std::string::npos) << parsed.error;
    EXPECT_LE(parsed.memoryUsed, c.bytes.size() * nrbf::kMemoryPerInputByte + nrbf::kMemorySlack);
    EXPECT_FALSE(DeserializeSaveFile(c.bytes).ok);
  }
  // The cheapest real entries there are (one-letter names) with a few extra members, as
  // another writer might add.
  std::vector<FileInfo> shortNames;
  for (int i = 0; i < 20000; ++i) shortNames.push_back(MakeCurrentFileInfo("a"));
  const Case fine[] = {
      {"20,000 entries of one-letter names", SerializeSaveFile({shortNames})},
      {"a class with a few extra members", wide(3, 20)},
  };
  for (const Case& c : fine) {
    SCOPED_TRACE(c.what);
    const auto parsed = nrbf::Parse(c.bytes);
    ASSERT_TRUE(parsed.graph) << parsed.error;
    EXPECT_LE(parsed.memoryUsed, c.bytes.size() * nrbf::kMemoryPerInputByte + nrbf::kMemorySlack);
    EXPECT_TRUE(DeserializeSaveFile(c.bytes).ok);
  }
}

class RegisterProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    path_ = root_ / kSaveFileListFileName;
  }
  SaveFile Read() {
    auto r = ReadSaveFileList(path_);
    EXPECT_EQ(r.status, ListStatus::kOk) << r.error;
    return r.list;
  }
  engine::testing::TempDir tmp_{"pomelu_list_"};
  fs::path root_, path_;
};

TEST_F(RegisterProjectTest, SameFolderTwiceAddsOneEntry) {
  EXPECT_EQ(ReadSaveFileList(path_).status, ListStatus::kMissing);
  EXPECT_EQ(RegisterProject(root_, "File1"), RegisterStatus::kAppended);
  EXPECT_EQ(RegisterProject(root_, "File1"), RegisterStatus::kAlreadyListed);
  EXPECT_EQ(RegisterProject(root_, "File2"), RegisterStatus::kAppended);
  EXPECT_EQ(Read().fileList, (std::vector<FileInfo>{{1, 0, 5, "File1", "File1_thumbnail.png"},
                                                    {1, 0, 5, "File2", "File2_thumbnail.png"}}));
}

TEST_F(RegisterProjectTest, OlderReleaseWithSameNameStaysAndNewOneIsAppended) {
  ASSERT_FALSE(WriteSaveFileList(path_, {{{1, 0, 4, "File1", "File1_thumbnail.png"}}}));
  EXPECT_EQ(RegisterProject(root_, "File1"), RegisterStatus::kAppended);
  const auto list = Read().fileList;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].releaseNum, 4);
  EXPECT_EQ(list[1], MakeCurrentFileInfo("File1"));
}

TEST_F(RegisterProjectTest, DamagedListIsKeptAsideAndUnsafeNamesRefused) {
  const Bytes junk = {0x00, 1, 2, 3};
  ASSERT_FALSE(engine::WriteFileAtomic(path_, junk));
  EXPECT_EQ(ReadSaveFileList(path_).status, ListStatus::kCorrupt);
  const LocalDateTime at{2024, 7, 3, 9, 5, 7};
  std::string keptAs;
  EXPECT_EQ(RegisterProject(root_, "File1", &keptAs, at), RegisterStatus::kRecovered);
  EXPECT_EQ(keptAs, "saveFileList.save.damaged-20240703-090507");
  EXPECT_EQ(Read().fileList, std::vector<FileInfo>{MakeCurrentFileInfo("File1")});
  Bytes kept;
  ASSERT_FALSE(engine::ReadWholeFile(root_ / keptAs, kept));
  EXPECT_EQ(kept, junk);
  // Damaged again within the same second: the earlier copy stays, the new one goes beside it.
  const Bytes junk2 = {0x00, 9, 9};
  ASSERT_FALSE(engine::WriteFileAtomic(path_, junk2));
  EXPECT_EQ(RegisterProject(root_, "File2", &keptAs, at), RegisterStatus::kRecovered);
  EXPECT_EQ(keptAs, "saveFileList.save.damaged-20240703-090507-2");
  ASSERT_FALSE(engine::ReadWholeFile(root_ / "saveFileList.save.damaged-20240703-090507", kept));
  EXPECT_EQ(kept, junk);
  ASSERT_FALSE(engine::ReadWholeFile(root_ / keptAs, kept));
  EXPECT_EQ(kept, junk2);
  EXPECT_EQ(Read().fileList, std::vector<FileInfo>{MakeCurrentFileInfo("File2")});

  const Bytes before = SerializeSaveFile(Read());
  for (std::string_view bad : {"..", "a/b", "", "/abs"}) {
    EXPECT_EQ(RegisterProject(root_, bad), RegisterStatus::kRefused);
  }
  Bytes after;
  ASSERT_FALSE(engine::ReadWholeFile(path_, after));
  EXPECT_EQ(after, before);
}

TEST_F(RegisterProjectTest, FailedWriteLeavesOldList) {
  ASSERT_EQ(RegisterProject(root_, "File1"), RegisterStatus::kAppended);
  Bytes before;
  ASSERT_FALSE(engine::ReadWholeFile(path_, before));
  // A list path whose parent is a regular file cannot be written.
  EXPECT_TRUE(WriteSaveFileList(path_ / "x", {Entries(3)}));
  // The list path itself turned into a non-empty folder: reading fails, nothing is replaced.
  const fs::path other = root_ / "other";
  fs::create_directories(other / kSaveFileListFileName / "inside");
  EXPECT_EQ(RegisterProject(other, "File2"), RegisterStatus::kIoError);
  EXPECT_TRUE(fs::is_directory(other / kSaveFileListFileName / "inside"));
  Bytes after;
  ASSERT_FALSE(engine::ReadWholeFile(path_, after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace pomelu
