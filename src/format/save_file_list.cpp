// The project list file as an MS-NRBF graph; see save_file_list.h. Main thread.
#include "format/save_file_list.h"

#include <array>
#include <cstdio>

#include "engine/platform/atomic_file.h"
#include "engine/platform/binary_io.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "format/nrbf.h"
#include "format/project_files.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {

// Ids are fixed up front because the graph refers to objects before writing them: the list, its
// array and the entries are all named by id ahead of their own records.
constexpr int32_t kSaveFileId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kListId = 3;
constexpr int32_t kArrayId = 4;
constexpr int32_t kFirstEntryId = 5;

// A list file is under a hundred bytes per project: this is some 170,000 projects. Anything
// larger is damage, and the reader's memory bound (16 bytes per input byte) stays modest.
constexpr size_t kMaxListFileBytes = size_t{16} << 20;
constexpr char kDamagedSuffix[] = ".damaged-";

nrbf::MemberType Primitive(nrbf::PrimitiveType p) {
  nrbf::MemberType t;
  t.binaryType = nrbf::BinaryType::kPrimitive;
  t.primitive = p;
  return t;
}

// The library id ties the class to the library record written at the start, so that record has to
// come first. The array type "FileInfo[]" is described the same way as the class itself.
nrbf::MemberType OfClass(std::string name, int32_t libraryId) {
  nrbf::MemberType t;
  t.binaryType = nrbf::BinaryType::kClass;
  t.className = std::move(name);
  t.libraryId = libraryId;
  return t;
}

// Accepts any integer type that fits an int32 without loss, since another writer may have chosen a
// narrower one. Wider types and non-integers fail, and `out` is then left as it was.
bool IntMember(const nrbf::Object& obj, std::string_view name, int32_t& out) {
  const nrbf::Value* v = obj.Member(name);
  if (!v || v->kind != nrbf::Value::Kind::kPrimitive) return false;
  switch (v->primitive) {
    case nrbf::PrimitiveType::kInt32:
    case nrbf::PrimitiveType::kInt16:
    case nrbf::PrimitiveType::kUInt16:
    case nrbf::PrimitiveType::kByte:
    case nrbf::PrimitiveType::kSByte:
      out = static_cast<int32_t>(v->integer);
      return true;
    default:
      return false;
  }
}

// A string can be held in the value itself or be an object of its own, which several entries may
// share by reference. Null succeeds with an empty text; a missing member, a reference that leads
// nowhere or an object of another kind fails.
bool StringMember(const nrbf::Graph& g, const nrbf::Object& obj, std::string_view name,
                  std::string& out) {
  const nrbf::Value* v = obj.Member(name);
  if (!v) return false;
  out.clear();
  if (v->kind == nrbf::Value::Kind::kNull) return true;
  if (v->kind == nrbf::Value::Kind::kPrimitive && v->primitive == nrbf::PrimitiveType::kString) {
    out = g.TextOf(*v);
    return true;
  }
  const nrbf::Object* s = g.Deref(*v);
  if (!s || s->kind != nrbf::Object::Kind::kString) return false;
  out = s->text;
  return true;
}

// Builds a fresh result with ok false and an empty list, so entries read before the fault are
// never handed out.
SaveFileParse Bad(std::string why) {
  SaveFileParse out;
  out.error = std::move(why);
  return out;
}

}  // namespace

FileInfo MakeCurrentFileInfo(std::string_view folderName) {
  FileInfo info;
  info.fileName = std::string(folderName);
  info.picName = info.fileName + kThumbnailSuffix;
  return info;
}

std::vector<uint8_t> SerializeSaveFile(const SaveFile& list) {
  using nrbf::PrimitiveType;
  engine::BinaryWriter w;
  const auto n = static_cast<int32_t>(list.fileList.size());
  nrbf::WriteHeader(w, kSaveFileId);
  nrbf::WriteLibrary(w, kLibraryId, kAppLibraryName);

  {
    nrbf::MemberType listType;
    // The generic list is a system class: it is described by name alone, without the library id
    // our own classes carry.
    listType.binaryType = nrbf::BinaryType::kSystemClass;
    listType.className = kFileInfoListClassName;
    const std::array<std::string_view, 1> names = {"fileList"};
    const std::array<nrbf::MemberType, 1> types = {listType};
    nrbf::WriteClassWithMembersAndTypes(w, kSaveFileId, "SaveFile", names, types, kLibraryId);
    nrbf::WriteMemberReference(w, kListId);
  }
  {
    // Values carry no names of their own, so the reference and the two integers below must follow
    // in exactly this order.
    const std::array<std::string_view, 3> names = {"_items", "_size", "_version"};
    const std::array<nrbf::MemberType, 3> types = {OfClass("FileInfo[]", kLibraryId),
                                                   Primitive(PrimitiveType::kInt32),
                                                   Primitive(PrimitiveType::kInt32)};
    nrbf::WriteClassWithMembersAndTypes(w, kListId, kFileInfoListClassName, names, types,
                                        std::nullopt);
    nrbf::WriteMemberReference(w, kArrayId);
    w.WriteInt32(n);  // _size
    w.WriteInt32(n);  // _version: a change counter nobody reads back
  }
  nrbf::WriteSingleBinaryArray(w, kArrayId, n, OfClass("FileInfo", kLibraryId));
  // The array holds only references; the entries follow it as separate records, numbered in list
  // order.
  for (int32_t i = 0; i < n; ++i) nrbf::WriteMemberReference(w, kFirstEntryId + i);

  const std::array<std::string_view, 5> names = {"mainVersion", "subVersion", "releaseNum",
                                                 "fileName", "picName"};
  nrbf::MemberType str;
  str.binaryType = nrbf::BinaryType::kString;
  const std::array<nrbf::MemberType, 5> types = {Primitive(PrimitiveType::kInt32),
                                                 Primitive(PrimitiveType::kInt32),
                                                 Primitive(PrimitiveType::kInt32), str, str};
  // String ids continue after the last entry. With two entries (5 and 6), the first gets strings 7
  // and 8, the second 9 and 10.
  int32_t nextStringId = kFirstEntryId + n;
  for (int32_t i = 0; i < n; ++i) {
    const FileInfo& e = list.fileList[static_cast<size_t>(i)];
    // Only the first entry spells out the member names and types. The others point to its id for
    // them, so it must be written before them, and every entry must keep the same members in the
    // same order.
    if (i == 0) {
      nrbf::WriteClassWithMembersAndTypes(w, kFirstEntryId, "FileInfo", names, types, kLibraryId);
    } else {
      nrbf::WriteClassWithId(w, kFirstEntryId + i, kFirstEntryId);
    }
    // The integers are declared as primitives and stand bare; each string is a record with its own
    // id.
    w.WriteInt32(e.mainVersion);
    w.WriteInt32(e.subVersion);
    w.WriteInt32(e.releaseNum);
    nrbf::WriteObjectString(w, nextStringId++, e.fileName);
    nrbf::WriteObjectString(w, nextStringId++, e.picName);
  }
  // Without this closing record the reader refuses the file as cut off.
  nrbf::WriteMessageEnd(w);
  return w.TakeBytes();
}

SaveFileParse DeserializeSaveFile(std::span<const uint8_t> bytes) {
  // `g` and every object pointer below refer into `parsed`, which must stay alive until the
  // entries are copied out.
  auto parsed = nrbf::Parse(bytes);
  if (!parsed.graph) return Bad(parsed.error);
  const nrbf::Graph& g = *parsed.graph;

  const nrbf::Object* root = g.Find(g.rootId);
  if (!root || root->kind != nrbf::Object::Kind::kClass || root->className() != "SaveFile") {
    return Bad("the root object is not a SaveFile");
  }
  const nrbf::Value* fileList = root->Member("fileList");
  if (!fileList) return Bad("SaveFile has no fileList");
  SaveFileParse out;
  // Set early because an empty list returns at once. Later failures return through Bad, which does
  // not use this result.
  out.ok = true;
  if (fileList->kind == nrbf::Value::Kind::kNull) return out;  // a list that was never made

  // The list's own class name is not checked; its members decide whether it is usable.
  const nrbf::Object* listObj = g.Deref(*fileList);
  if (!listObj || listObj->kind != nrbf::Object::Kind::kClass) return Bad("fileList is not a list");
  const nrbf::Value* items = listObj->Member("_items");
  int32_t size = 0;
  // `_size` is the true count: an array grown by another writer can have 262 slots for three
  // entries.
  if (!items || !IntMember(*listObj, "_size", size)) return Bad("the list lacks _items or _size");
  if (size < 0) return Bad("negative list size");
  // An empty list returns before `_items` is followed, so its array may be null.
  if (size == 0) return out;
  const nrbf::Object* array = g.Deref(*items);
  if (!array || array->kind != nrbf::Object::Kind::kArray) return Bad("_items is not an array");
  if (size > array->length) return Bad("the list is longer than its array");

  for (const auto& [index, value] : array->elements) {
    // Slots from `_size` on are spare capacity. Stopping at the first one relies on the elements
    // being in index order.
    if (index >= size) break;
    const nrbf::Object* e = g.Deref(value);
    if (!e || e->kind != nrbf::Object::Kind::kClass || e->className() != "FileInfo") {
      return Bad("a list entry is not a FileInfo");
    }
    FileInfo info;
    // One unreadable entry fails the whole list. Skipping it would let the next save write the
    // list back without that project.
    if (!IntMember(*e, "mainVersion", info.mainVersion) ||
        !IntMember(*e, "subVersion", info.subVersion) ||
        !IntMember(*e, "releaseNum", info.releaseNum) ||
        !StringMember(g, *e, "fileName", info.fileName) ||
        !StringMember(g, *e, "picName", info.picName)) {
      return Bad("a FileInfo lacks a member or has one of the wrong type");
    }
    out.list.fileList.push_back(std::move(info));
  }
  return out;
}

// The statuses are kept apart because RegisterProject acts on them: a missing list is started
// anew, a corrupt one is set aside first, and an I/O error stops the registration.
ListReadResult ReadSaveFileList(const fs::path& path) {
  ListReadResult out;
  std::vector<uint8_t> bytes;
  if (const auto ec = engine::ReadWholeFile(path, bytes, kMaxListFileBytes)) {
    if (ec == std::errc::no_such_file_or_directory) {
      out.status = ListStatus::kMissing;
    } else if (ec == std::errc::file_too_large) {
      // Counted as damage, not as an I/O error, so that saving can set the file aside and go on.
      out.status = ListStatus::kCorrupt;
      out.error = "the list is damaged: the file is implausibly large";
    } else {
      out.status = ListStatus::kIoError;
      out.error = ec.message();
    }
    return out;
  }
  auto parsed = DeserializeSaveFile(bytes);
  if (!parsed.ok) {
    out.status = ListStatus::kCorrupt;
    out.error = parsed.error;
    return out;
  }
  out.status = ListStatus::kOk;
  out.list = std::move(parsed.list);
  return out;
}

std::error_code WriteSaveFileList(const fs::path& path, const SaveFile& list) {
  return engine::WriteFileAtomic(path, SerializeSaveFile(list));
}

namespace {

// A free name beside the list for keeping a damaged one: saveFileList.save.damaged-<time>,
// then -2, -3, … An existing entry of any kind takes the name.
fs::path DamagedListName(const fs::path& list, const LocalDateTime& t) {
  // Zero padding gives a fixed width, as in 20240703-090507, so copies sort by time.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::string base = list.filename().string() + kDamagedSuffix + stamp;
  for (int n = 1;; ++n) {
    const fs::path candidate =
        list.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    engine::NoteFileAccess(engine::FileOp::kList, candidate);
    // The link itself is examined, not its target, so a dangling link also counts as taken.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace

RegisterStatus RegisterProject(const fs::path& root, std::string_view folderName,
                               std::string* keptAs, const LocalDateTime& now) {
  // The name becomes a folder under the root and an entry in the list, so it is checked before any
  // file is touched.
  if (!IsPlainFileName(folderName)) return RegisterStatus::kRefused;
  const fs::path path = root / kSaveFileListFileName;
  const FileInfo entry = MakeCurrentFileInfo(folderName);
  auto read = ReadSaveFileList(path);
  RegisterStatus status = RegisterStatus::kAppended;
  SaveFile list;
  switch (read.status) {
    case ListStatus::kOk:
      list = std::move(read.list);
      for (const auto& e : list.fileList) {
        // Both must match: "File1" from release 4 does not stop a release 5 entry for "File1".
        if (e.fileName == entry.fileName && e.releaseNum == kSaveFileReleaseNum) {
          status = RegisterStatus::kAlreadyListed;
          break;
        }
      }
      break;
    case ListStatus::kMissing:
      break;
    case ListStatus::kCorrupt: {
      // Writing over an unreadable list would destroy whatever it still holds; keep its bytes
      // beside it for recovery and start a new list, so saving keeps working.
      const fs::path damaged = DamagedListName(path, now);
      std::error_code ec;
      engine::NoteFileAccess(engine::FileOp::kRename, path);
      // The rename must come before the new list is written, as that write replaces whatever is at
      // `path`. If it fails, nothing is written and the damaged list stays in place.
      fs::rename(path, damaged, ec);
      if (ec) return RegisterStatus::kIoError;
      engine::Log("the project list is damaged (%s); it is kept as %s", read.error.c_str(),
                  damaged.c_str());
      if (keptAs) *keptAs = damaged.filename().string();
      status = RegisterStatus::kRecovered;
      break;
    }
    case ListStatus::kIoError:
      return RegisterStatus::kIoError;
  }
  // An already listed project adds nothing, but the list is still written back, which puts one
  // from another writer into our own layout without spare slots.
  if (status != RegisterStatus::kAlreadyListed) list.fileList.push_back(entry);
  if (WriteSaveFileList(path, list)) return RegisterStatus::kIoError;
  return status;
}

}  // namespace pomelu
