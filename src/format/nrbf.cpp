// MS-NRBF record writer and reader; see nrbf.h. Any thread, no shared state.
#include "format/nrbf.h"

namespace pomelu::nrbf {

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

void WriteRecordType(engine::BinaryWriter& w, RecordType t) {
  w.WriteUInt8(static_cast<uint8_t>(t));
}

void WriteAdditionalInfo(engine::BinaryWriter& w, const MemberType& t) {
  switch (t.binaryType) {
    case BinaryType::kPrimitive:
    case BinaryType::kPrimitiveArray:
      w.WriteUInt8(static_cast<uint8_t>(t.primitive));
      break;
    case BinaryType::kSystemClass:
      w.WriteString(t.className);
      break;
    case BinaryType::kClass:
      w.WriteString(t.className);
      w.WriteInt32(t.libraryId);
      break;
    default:
      break;
  }
}

}  // namespace

void WriteHeader(engine::BinaryWriter& w, int32_t rootId) {
  WriteRecordType(w, RecordType::kSerializedStreamHeader);
  w.WriteInt32(rootId);
  w.WriteInt32(-1);  // header id: no header objects
  w.WriteInt32(1);   // major version
  w.WriteInt32(0);   // minor version
}

void WriteLibrary(engine::BinaryWriter& w, int32_t libraryId, std::string_view name) {
  WriteRecordType(w, RecordType::kBinaryLibrary);
  w.WriteInt32(libraryId);
  w.WriteString(name);
}

void WriteClassWithMembersAndTypes(engine::BinaryWriter& w, int32_t objectId,
                                   std::string_view className,
                                   std::span<const std::string_view> memberNames,
                                   std::span<const MemberType> memberTypes,
                                   std::optional<int32_t> libraryId) {
  WriteRecordType(w, libraryId ? RecordType::kClassWithMembersAndTypes
                               : RecordType::kSystemClassWithMembersAndTypes);
  w.WriteInt32(objectId);
  w.WriteString(className);
  w.WriteInt32(static_cast<int32_t>(memberNames.size()));
  for (auto name : memberNames) w.WriteString(name);
  for (const auto& t : memberTypes) w.WriteUInt8(static_cast<uint8_t>(t.binaryType));
  for (const auto& t : memberTypes) WriteAdditionalInfo(w, t);
  if (libraryId) w.WriteInt32(*libraryId);
}

void WriteClassWithId(engine::BinaryWriter& w, int32_t objectId, int32_t metadataId) {
  WriteRecordType(w, RecordType::kClassWithId);
  w.WriteInt32(objectId);
  w.WriteInt32(metadataId);
}

void WriteObjectString(engine::BinaryWriter& w, int32_t objectId, std::string_view value) {
  WriteRecordType(w, RecordType::kBinaryObjectString);
  w.WriteInt32(objectId);
  w.WriteString(value);
}

void WriteMemberReference(engine::BinaryWriter& w, int32_t idRef) {
  WriteRecordType(w, RecordType::kMemberReference);
  w.WriteInt32(idRef);
}

void WriteSingleBinaryArray(engine::BinaryWriter& w, int32_t objectId, int32_t length,
                            const MemberType& elementType) {
  WriteRecordType(w, RecordType::kBinaryArray);
  w.WriteInt32(objectId);
  w.WriteUInt8(static_cast<uint8_t>(BinaryArrayType::kSingle));
  w.WriteInt32(1);  // rank
  w.WriteInt32(length);
  w.WriteUInt8(static_cast<uint8_t>(elementType.binaryType));
  WriteAdditionalInfo(w, elementType);
}

void WriteNulls(engine::BinaryWriter& w, int32_t count) {
  if (count <= 0) return;
  if (count == 1) {
    WriteRecordType(w, RecordType::kObjectNull);
  } else if (count < 256) {
    WriteRecordType(w, RecordType::kObjectNullMultiple256);
    w.WriteUInt8(static_cast<uint8_t>(count));
  } else {
    WriteRecordType(w, RecordType::kObjectNullMultiple);
    w.WriteInt32(count);
  }
}

void WriteMessageEnd(engine::BinaryWriter& w) {
  WriteRecordType(w, RecordType::kMessageEnd);
}

// ---------------------------------------------------------------------------------------------
// Reading

const Value* Object::Member(std::string_view name) const {
  for (size_t i = 0; i < memberNames.size() && i < members.size(); ++i) {
    if (memberNames[i] == name) return &members[i];
  }
  return nullptr;
}

const Object* Graph::Find(int32_t id) const {
  const auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

const Object* Graph::Deref(const Value& v) const {
  return v.kind == Value::Kind::kReference ? Find(v.ref) : nullptr;
}

namespace {

// Deeper nesting than this only comes from hostile input; it would otherwise exhaust the stack.
constexpr int kMaxDepth = 64;
// Arrays beyond this many elements are refused; no list of projects comes near it.
constexpr int64_t kMaxArrayLength = int64_t{1} << 28;

struct ClassMeta {
  std::string name;
  int32_t libraryId = 0;
  std::vector<std::string> memberNames;
  std::vector<MemberType> memberTypes;
};

class Parser {
 public:
  explicit Parser(std::span<const uint8_t> bytes) : r_(bytes) {}

  ParseResult Run() {
    ParseResult out;
    if (ReadRecordType() != RecordType::kSerializedStreamHeader) {
      return Failed("the stream does not start with a header record");
    }
    graph_.rootId = r_.ReadInt32();
    r_.ReadInt32();  // header id
    const int32_t major = r_.ReadInt32();
    const int32_t minor = r_.ReadInt32();
    if (!r_.ok()) return Failed("truncated header");
    if (major != 1 || minor != 0) return Failed("unknown format version");
    for (;;) {
      const RecordType t = ReadRecordType();
      if (!ok()) return Failed(error_.empty() ? "truncated stream" : error_);
      if (t == RecordType::kMessageEnd) break;
      if (t == RecordType::kBinaryLibrary) {
        if (!ReadLibrary()) return Failed(error_);
        continue;
      }
      if (!ReadObject(t, 0)) return Failed(error_.empty() ? "truncated stream" : error_);
    }
    if (!graph_.Find(graph_.rootId)) return Failed("the root object is missing");
    out.graph = std::move(graph_);
    return out;
  }

 private:
  bool ok() const { return r_.ok() && error_.empty(); }
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    r_.Fail();
    return false;
  }
  ParseResult Failed(std::string why) {
    ParseResult out;
    out.error = error_.empty() ? std::move(why) : error_;
    return out;
  }

  RecordType ReadRecordType() { return static_cast<RecordType>(r_.ReadUInt8()); }

  // A count that must be backed by at least `minBytesEach` bytes per item still unread.
  bool CountFits(int64_t count, size_t minBytesEach) {
    if (count < 0) return Fail("negative count");
    if (static_cast<uint64_t>(count) > r_.remaining() / (minBytesEach ? minBytesEach : 1)) {
      return Fail("a count exceeds the bytes left");
    }
    return true;
  }

  bool ReadLibrary() {
    const int32_t id = r_.ReadInt32();
    std::string name = r_.ReadString();
    if (!r_.ok()) return Fail("truncated library record");
    if (!graph_.libraries.emplace(id, std::move(name)).second) return Fail("duplicate library id");
    return true;
  }

  bool Register(int32_t id, Object obj) {
    if (!graph_.objects.emplace(id, std::move(obj)).second) return Fail("duplicate object id");
    return true;
  }

  bool ReadPrimitiveType(PrimitiveType& t) {
    const uint8_t v = r_.ReadUInt8();
    if (!r_.ok()) return false;
    if (v < 1 || v > 18 || v == 4) return Fail("unknown primitive type");
    t = static_cast<PrimitiveType>(v);
    return true;
  }

  // The raw value of a primitive (no record type before it).
  bool ReadPrimitive(PrimitiveType t, Value& v) {
    v.kind = Value::Kind::kPrimitive;
    v.primitive = t;
    switch (t) {
      case PrimitiveType::kBoolean:
      case PrimitiveType::kByte:
        v.integer = r_.ReadUInt8();
        break;
      case PrimitiveType::kSByte:
        v.integer = static_cast<int8_t>(r_.ReadUInt8());
        break;
      case PrimitiveType::kInt16: {
        const auto b = r_.ReadBytes(2);
        if (r_.ok()) v.integer = static_cast<int16_t>(b[0] | b[1] << 8);
        break;
      }
      case PrimitiveType::kUInt16: {
        const auto b = r_.ReadBytes(2);
        if (r_.ok()) v.integer = static_cast<uint16_t>(b[0] | b[1] << 8);
        break;
      }
      case PrimitiveType::kInt32:
        v.integer = r_.ReadInt32();
        break;
      case PrimitiveType::kUInt32:
      case PrimitiveType::kSingle:
        v.integer = r_.ReadUInt32();
        break;
      case PrimitiveType::kInt64:
      case PrimitiveType::kUInt64:
      case PrimitiveType::kDouble:
      case PrimitiveType::kTimeSpan:
      case PrimitiveType::kDateTime:
        v.integer = r_.ReadInt64();
        break;
      case PrimitiveType::kChar: {
        // One UTF-8 character: its lead byte tells how many bytes follow.
        const uint8_t lead = r_.ReadUInt8();
        const size_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        const auto rest = r_.ReadBytes(more);
        if (r_.ok()) {
          v.text.push_back(static_cast<char>(lead));
          v.text.append(reinterpret_cast<const char*>(rest.data()), rest.size());
        }
        break;
      }
      case PrimitiveType::kDecimal:
      case PrimitiveType::kString:
        v.text = r_.ReadString();
        break;
      case PrimitiveType::kNull:
        return Fail("a primitive value of type Null");
    }
    return r_.ok() || Fail("truncated primitive value");
  }

  bool ReadMemberTypes(size_t count, std::vector<MemberType>& types) {
    types.resize(count);
    for (auto& t : types) {
      const uint8_t b = r_.ReadUInt8();
      if (!r_.ok()) return false;
      if (b > 7) return Fail("unknown member type");
      t.binaryType = static_cast<BinaryType>(b);
    }
    for (auto& t : types) {
      if (!ReadAdditionalInfo(t)) return false;
    }
    return true;
  }

  bool ReadAdditionalInfo(MemberType& t) {
    switch (t.binaryType) {
      case BinaryType::kPrimitive:
      case BinaryType::kPrimitiveArray:
        if (!ReadPrimitiveType(t.primitive)) return false;
        if (t.primitive == PrimitiveType::kNull || t.primitive == PrimitiveType::kString) {
          return Fail("invalid primitive member type");
        }
        return true;
      case BinaryType::kSystemClass:
        t.className = r_.ReadString();
        return r_.ok();
      case BinaryType::kClass:
        t.className = r_.ReadString();
        t.libraryId = r_.ReadInt32();
        return r_.ok();
      default:
        return true;
    }
  }

  // ClassInfo: object id, name, member count and names.
  bool ReadClassInfo(int32_t& id, ClassMeta& meta) {
    id = r_.ReadInt32();
    meta.name = r_.ReadString();
    const int32_t count = r_.ReadInt32();
    if (!r_.ok() || !CountFits(count, 1)) return false;
    meta.memberNames.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && r_.ok(); ++i) meta.memberNames.push_back(r_.ReadString());
    return r_.ok();
  }

  bool ReadClassValues(int32_t id, const ClassMeta& meta, int depth) {
    Object obj;
    obj.kind = Object::Kind::kClass;
    obj.className = meta.name;
    obj.libraryId = meta.libraryId;
    obj.memberNames = meta.memberNames;
    // Registered before its members so that a member can refer back to its owner.
    if (!Register(id, std::move(obj))) return false;
    std::vector<Value> values(meta.memberTypes.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (!ReadMember(meta.memberTypes[i], values[i], depth)) return false;
    }
    graph_.objects[id].members = std::move(values);
    return true;
  }

  // One member value: a raw primitive for primitive members, otherwise one record.
  bool ReadMember(const MemberType& type, Value& v, int depth) {
    if (type.binaryType == BinaryType::kPrimitive) return ReadPrimitive(type.primitive, v);
    int64_t nulls = 0;
    if (!ReadValueRecord(v, depth, /*nullRuns=*/false, nulls)) return false;
    return true;
  }

  // A record in value position. With `nullRuns`, null-run records are allowed and their count
  // is returned in `nulls` (a single ObjectNull counts one); otherwise `nulls` stays 0.
  bool ReadValueRecord(Value& v, int depth, bool nullRuns, int64_t& nulls) {
    if (depth >= kMaxDepth) return Fail("objects nested too deeply");
    nulls = 0;
    for (;;) {
      const RecordType t = ReadRecordType();
      if (!r_.ok()) return false;
      switch (t) {
        case RecordType::kBinaryLibrary:
          if (!ReadLibrary()) return false;
          continue;  // a library record may precede the value it serves
        case RecordType::kObjectNull:
          v = Value{};
          nulls = nullRuns ? 1 : 0;
          return true;
        case RecordType::kObjectNullMultiple256:
        case RecordType::kObjectNullMultiple: {
          if (!nullRuns) return Fail("a null run outside an array");
          nulls = t == RecordType::kObjectNullMultiple256 ? r_.ReadUInt8() : r_.ReadInt32();
          if (!r_.ok()) return false;
          if (nulls < 1) return Fail("an empty null run");
          v = Value{};
          return true;
        }
        case RecordType::kMemberReference:
          v = Value{};
          v.kind = Value::Kind::kReference;
          v.ref = r_.ReadInt32();
          return r_.ok();
        case RecordType::kMemberPrimitiveTyped: {
          PrimitiveType p;
          return ReadPrimitiveType(p) && ReadPrimitive(p, v);
        }
        default: {
          int32_t id = 0;
          if (!ReadObject(t, depth + 1, &id)) return false;
          v = Value{};
          v.kind = Value::Kind::kReference;
          v.ref = id;
          return true;
        }
      }
    }
  }

  // An object record (class, string or array) of type `t`, already consumed.
  bool ReadObject(RecordType t, int depth, int32_t* idOut = nullptr) {
    if (depth >= kMaxDepth) return Fail("objects nested too deeply");
    int32_t id = 0;
    switch (t) {
      case RecordType::kClassWithMembersAndTypes:
      case RecordType::kSystemClassWithMembersAndTypes:
      case RecordType::kClassWithMembers:
      case RecordType::kSystemClassWithMembers: {
        ClassMeta meta;
        if (!ReadClassInfo(id, meta)) return false;
        const bool typed = t == RecordType::kClassWithMembersAndTypes ||
                           t == RecordType::kSystemClassWithMembersAndTypes;
        if (typed) {
          if (!ReadMemberTypes(meta.memberNames.size(), meta.memberTypes)) return false;
        } else {
          // Without type information every member value is a record of its own.
          meta.memberTypes.assign(meta.memberNames.size(), MemberType{});
        }
        if (t == RecordType::kClassWithMembersAndTypes || t == RecordType::kClassWithMembers) {
          meta.libraryId = r_.ReadInt32();
          if (!r_.ok()) return false;
        }
        if (!metas_.emplace(id, meta).second) return Fail("duplicate object id");
        if (!ReadClassValues(id, metas_.at(id), depth)) return false;
        break;
      }
      case RecordType::kClassWithId: {
        id = r_.ReadInt32();
        const int32_t metadataId = r_.ReadInt32();
        if (!r_.ok()) return false;
        const auto it = metas_.find(metadataId);
        if (it == metas_.end()) return Fail("a class refers to unknown metadata");
        // The metadata is copied: ReadClassValues may add entries to metas_.
        const ClassMeta meta = it->second;
        if (!ReadClassValues(id, meta, depth)) return false;
        break;
      }
      case RecordType::kBinaryObjectString: {
        Object obj;
        obj.kind = Object::Kind::kString;
        id = r_.ReadInt32();
        obj.text = r_.ReadString();
        if (!r_.ok() || !Register(id, std::move(obj))) return false;
        break;
      }
      case RecordType::kBinaryArray:
        if (!ReadBinaryArray(id, depth)) return false;
        break;
      case RecordType::kArraySinglePrimitive: {
        id = r_.ReadInt32();
        const int32_t length = r_.ReadInt32();
        MemberType type;
        type.binaryType = BinaryType::kPrimitiveArray;
        if (!r_.ok() || !ReadPrimitiveType(type.primitive)) return false;
        if (!ReadArrayElements(id, length, type, depth)) return false;
        break;
      }
      case RecordType::kArraySingleObject:
      case RecordType::kArraySingleString: {
        id = r_.ReadInt32();
        const int32_t length = r_.ReadInt32();
        if (!r_.ok()) return false;
        MemberType type;
        type.binaryType =
            t == RecordType::kArraySingleString ? BinaryType::kString : BinaryType::kObject;
        if (!ReadArrayElements(id, length, type, depth)) return false;
        break;
      }
      default:
        return Fail("unexpected record type " + std::to_string(static_cast<int>(t)));
    }
    if (idOut) *idOut = id;
    return true;
  }

  bool ReadBinaryArray(int32_t& id, int depth) {
    id = r_.ReadInt32();
    const uint8_t kind = r_.ReadUInt8();
    const int32_t rank = r_.ReadInt32();
    if (!r_.ok()) return false;
    if (kind > 5) return Fail("unknown array kind");
    if (rank < 1 || !CountFits(rank, 4)) return Fail("bad array rank");
    int64_t length = 1;
    for (int32_t i = 0; i < rank; ++i) {
      const int32_t n = r_.ReadInt32();
      if (!r_.ok()) return false;
      if (n < 0) return Fail("negative array length");
      length *= n;
      if (length > kMaxArrayLength) return Fail("array too long");
    }
    const auto type = static_cast<BinaryArrayType>(kind);
    if (type == BinaryArrayType::kSingleOffset || type == BinaryArrayType::kJaggedOffset ||
        type == BinaryArrayType::kRectangularOffset) {
      r_.ReadBytes(static_cast<size_t>(rank) * 4);  // lower bounds, of no use here
    }
    MemberType elementType;
    const uint8_t b = r_.ReadUInt8();
    if (!r_.ok()) return false;
    if (b > 7) return Fail("unknown array element type");
    elementType.binaryType = static_cast<BinaryType>(b);
    if (!ReadAdditionalInfo(elementType)) return false;
    if (elementType.binaryType == BinaryType::kPrimitive) {
      elementType.binaryType = BinaryType::kPrimitiveArray;
    }
    return ReadArrayElements(id, length, elementType, depth);
  }

  // Elements of an array; `type` kPrimitiveArray means raw primitive values without records.
  bool ReadArrayElements(int32_t id, int64_t length, const MemberType& type, int depth) {
    if (length < 0 || length > kMaxArrayLength) return Fail("bad array length");
    Object obj;
    obj.kind = Object::Kind::kArray;
    obj.length = length;
    if (!Register(id, std::move(obj))) return false;
    if (type.binaryType == BinaryType::kPrimitiveArray) {
      if (!CountFits(length, 1)) return false;
      Value ignored;
      for (int64_t i = 0; i < length; ++i) {
        if (!ReadPrimitive(type.primitive, ignored)) return false;
      }
      return true;
    }
    // Every record takes at least one byte and a null run covers at least one slot, so this
    // loop runs at most once per input byte.
    std::vector<std::pair<int64_t, Value>> elements;
    for (int64_t i = 0; i < length;) {
      Value v;
      int64_t nulls = 0;
      if (!ReadValueRecord(v, depth, /*nullRuns=*/true, nulls)) return false;
      if (nulls > 0) {
        if (nulls > length - i) return Fail("a null run passes the end of its array");
        i += nulls;
        continue;
      }
      if (v.kind != Value::Kind::kNull) elements.emplace_back(i, std::move(v));
      ++i;
    }
    graph_.objects[id].elements = std::move(elements);
    return true;
  }

  engine::BinaryReader r_;
  Graph graph_;
  std::map<int32_t, ClassMeta> metas_;
  std::string error_;
};

}  // namespace

ParseResult Parse(std::span<const uint8_t> bytes) {
  return Parser(bytes).Run();
}

}  // namespace pomelu::nrbf
