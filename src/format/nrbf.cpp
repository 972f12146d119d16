// MS-NRBF record writer and reader; see nrbf.h. Any thread, no shared state.
#include "format/nrbf.h"

#include <algorithm>

namespace pomelu::nrbf {

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

void WriteRecordType(engine::BinaryWriter& w, RecordType t) {
  w.WriteUInt8(static_cast<uint8_t>(t));
}

// ReadAdditionalInfo is the counterpart and its cases must match these. The kinds under default
// have nothing after their type byte, so a byte written for them would be taken as the start of
// the next field.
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

// Must come first in the stream. `rootId` has to be the id of an object written later, since Parse
// refuses a graph whose root is missing at the end.
void WriteHeader(engine::BinaryWriter& w, int32_t rootId) {
  WriteRecordType(w, RecordType::kSerializedStreamHeader);
  w.WriteInt32(rootId);
  w.WriteInt32(-1);  // header id: no header objects
  w.WriteInt32(1);   // major version
  w.WriteInt32(0);   // minor version
}

// Write one record per library id: the reader refuses a second one with the same id.
void WriteLibrary(engine::BinaryWriter& w, int32_t libraryId, std::string_view name) {
  WriteRecordType(w, RecordType::kBinaryLibrary);
  w.WriteInt32(libraryId);
  w.WriteString(name);
}

// The count comes from `memberNames` alone, so `memberTypes` must have the same length; otherwise
// the reader would split the bytes after it in the wrong places. `objectId` also becomes the key
// by which WriteClassWithId names this class later.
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
  // All the type bytes come first and all the additional infos after them, in two separate loops.
  // ReadMemberTypes reads them in the same two rounds.
  for (const auto& t : memberTypes) w.WriteUInt8(static_cast<uint8_t>(t.binaryType));
  for (const auto& t : memberTypes) WriteAdditionalInfo(w, t);
  if (libraryId) w.WriteInt32(*libraryId);
}

// `metadataId` is the object id of an earlier object whose record spelled the class out. The
// reader looks it up on the spot, so that record must come first, and the id of another
// ClassWithId object will not do.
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

// The caller must then write elements for exactly `length` slots, where a null run counts for as
// many slots as it covers. For a kPrimitive element type they are bare values, without record
// types.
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

// Has to be the last call: without this record the reader goes on looking for another object and
// reports a truncated stream.
void WriteMessageEnd(engine::BinaryWriter& w) {
  WriteRecordType(w, RecordType::kMessageEnd);
}

// ---------------------------------------------------------------------------------------------
// Reading

const std::string& Object::className() const {
  // Static, so that the returned reference stays valid for strings and arrays, which have no
  // shape.
  static const std::string kNone;
  return shape ? shape->name : kNone;
}

// A result of 0 does not prove a system class: strings and arrays, having no shape, give 0 as
// well.
int32_t Object::libraryId() const {
  return shape ? shape->libraryId : 0;
}

const Value* Object::Member(std::string_view name) const {
  if (!shape) return nullptr;
  const auto& names = shape->memberNames;
  // Names and values are matched by position, and the lower of the two sizes bounds the search. If
  // a name occurs twice, the first one wins.
  for (size_t i = 0; i < names.size() && i < members.size(); ++i) {
    if (names[i] == name) return &members[i];
  }
  return nullptr;
}

const Object* Graph::Find(int32_t id) const {
  const auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

// The parser does not check that references lead anywhere, so callers must expect nullptr even for
// a value of kind kReference.
const Object* Graph::Deref(const Value& v) const {
  return v.kind == Value::Kind::kReference ? Find(v.ref) : nullptr;
}

const std::string& Graph::TextOf(const Value& v) const {
  static const std::string kNone;
  // The type has to be checked before `integer` is used as an index: an Int32 member with value 5
  // also has 5 there, and would otherwise give the sixth text of the table.
  const bool text = v.kind == Value::Kind::kPrimitive && (v.primitive == PrimitiveType::kChar ||
                                                          v.primitive == PrimitiveType::kDecimal ||
                                                          v.primitive == PrimitiveType::kString);
  if (!text || v.integer < 0 || static_cast<uint64_t>(v.integer) >= texts.size()) return kNone;
  return texts[static_cast<size_t>(v.integer)];
}

namespace {

// Deeper nesting than this only comes from hostile input; it would otherwise exhaust the stack.
constexpr int kMaxDepth = 64;
// Arrays beyond this many elements are refused; no list of projects comes near it.
constexpr int64_t kMaxArrayLength = int64_t{1} << 28;
// What a node of a std::map costs beside its value: three links, a colour, the allocator's
// header.
constexpr size_t kMapNodeCost = 48;

// Heap bytes of a string beyond the object itself (short strings live inside it).
size_t HeapOf(const std::string& s) {
  return s.size() < sizeof(std::string) ? 0 : s.size() + 1;
}

// A recursive descent over the records, good for one Run, which moves the graph out. Every helper
// returns false or nullptr on failure and its callers pass that straight up, so a half-filled
// object never leaves the parser: Run then returns a result without a graph.
class Parser {
 public:
  explicit Parser(std::span<const uint8_t> bytes)
      : r_(bytes), budget_(bytes.size() * kMemoryPerInputByte + kMemorySlack) {}

  ParseResult Run() {
    ParseResult out;
    if (ReadRecordType() != RecordType::kSerializedStreamHeader) {
      return Failed("the stream does not start with a header record");
    }
    graph_.rootId = r_.ReadInt32();
    r_.ReadInt32();  // header id
    const int32_t major = r_.ReadInt32();
    const int32_t minor = r_.ReadInt32();
    // One check serves all the reads above, which relies on a failed read leaving the reader
    // failed. The values are not judged before it, so a short header is reported as truncated and
    // not as an unknown version.
    if (!r_.ok()) return Failed("truncated header");
    if (major != 1 || minor != 0) return Failed("unknown format version");
    for (;;) {
      const RecordType t = ReadRecordType();
      // An empty `error_` here means that the reader simply ran out of bytes; damage that was
      // recognised has left its own message.
      if (!ok()) return Failed(error_.empty() ? "truncated stream" : error_);
      if (t == RecordType::kMessageEnd) break;
      // Libraries are handled here because ReadObject does not know them. A bare null or reference
      // at this level ends in ReadObject's error for unexpected records.
      if (t == RecordType::kBinaryLibrary) {
        if (!ReadLibrary()) return Failed(error_);
        continue;
      }
      if (!ReadObject(t, 0)) return Failed(error_.empty() ? "truncated stream" : error_);
    }
    // Checked only after the last record, because the root may be any object of the stream and not
    // just the first.
    if (!graph_.Find(graph_.rootId)) return Failed("the root object is missing");
    out.graph = std::move(graph_);
    out.memoryUsed = used_;
    return out;
  }

 private:
  bool ok() const { return r_.ok() && error_.empty(); }
  // Keeps the first message, the one nearest the cause, while callers further up may add their own
  // on the way out. Failing the reader too lets the helpers test `r_.ok()` alone for both kinds of
  // failure. Returning false allows `return Fail(...)`.
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    r_.Fail();
    return false;
  }
  ParseResult Failed(std::string why) {
    ParseResult out;
    out.error = error_.empty() ? std::move(why) : error_;
    out.memoryUsed = used_;
    return out;
  }

  // Counts `bytes` that are about to be taken against the bound; false (and the reader failed)
  // when they would pass it. Called before every allocation that grows with the input.
  bool Charge(size_t bytes) {
    // `used_` never passes `budget_`, so the subtraction cannot wrap, whereas `used_ + bytes`
    // could for a huge request.
    if (bytes > budget_ - used_) {
      return Fail("the list is damaged: it would take far more memory than its size");
    }
    used_ += bytes;
    return true;
  }

  std::string ReadString() {
    std::string s = r_.ReadString();
    // Only the heap part is counted here; whoever stores the string counts the std::string object
    // itself, as ReadLibrary and ReadClassInfo do.
    if (r_.ok() && !Charge(HeapOf(s))) return {};
    return s;
  }

  RecordType ReadRecordType() { return static_cast<RecordType>(r_.ReadUInt8()); }

  // A count that must be backed by at least `minBytesEach` bytes per item still unread.
  bool CountFits(int64_t count, size_t minBytesEach) {
    if (count < 0) return Fail("negative count");
    // Dividing the bytes left avoids a product that might overflow. With 10 bytes left and 4 bytes
    // per item, 10 / 4 = 2, so a count of 3 is refused.
    if (static_cast<uint64_t>(count) > r_.remaining() / (minBytesEach ? minBytesEach : 1)) {
      return Fail("a count exceeds the bytes left");
    }
    return true;
  }

  bool ReadLibrary() {
    const int32_t id = r_.ReadInt32();
    std::string name = ReadString();
    if (!r_.ok()) return Fail("truncated library record");
    if (!Charge(kMapNodeCost + sizeof(std::string))) return false;
    // Emplace leaves the existing entry alone when the id is taken, and the stream is then refused
    // instead of one name silently winning.
    if (!graph_.libraries.emplace(id, std::move(name)).second) return Fail("duplicate library id");
    return true;
  }

  // A new object under `id`; false for a duplicate id or one object too many.
  Object* Register(int32_t id, Object::Kind kind) {
    if (graph_.objects.size() >= kMaxObjects) {
      Fail("the list is damaged: it holds too many objects");
      return nullptr;
    }
    // Charged before the insertion, so that the map never grows past the bound. The members, text
    // or elements are charged separately by whoever fills the object.
    if (!Charge(kMapNodeCost + sizeof(int32_t) + sizeof(Object))) return nullptr;
    auto [it, added] = graph_.objects.try_emplace(id);
    if (!added) {
      Fail("duplicate object id");
      return nullptr;
    }
    it->second.kind = kind;
    // The pointer stays valid while nested objects are registered, since a std::map does not move
    // its nodes. An unordered or flat container would break ReadClassValues and ReadArrayElements.
    return &it->second;
  }

  bool ReadPrimitiveType(PrimitiveType& t) {
    const uint8_t v = r_.ReadUInt8();
    if (!r_.ok()) return false;
    // The enum has no value 4, and the cast below must yield a named enumerator, because the
    // switch in ReadPrimitive has no default.
    if (v < 1 || v > 18 || v == 4) return Fail("unknown primitive type");
    t = static_cast<PrimitiveType>(v);
    return true;
  }

  // The text of a Char, Decimal or String value, kept in the graph's text table.
  bool KeepText(std::string text, Value& v) {
    if (!Charge(sizeof(std::string) + HeapOf(text))) return false;
    // The index is taken before the push: the first text gets 0, and TextOf reads it back by that
    // number.
    v.integer = static_cast<int64_t>(graph_.texts.size());
    graph_.texts.push_back(std::move(text));
    return true;
  }

  // The raw value of a primitive (no record type before it). With `keep` false the value is
  // only read past (elements of primitive arrays).
  bool ReadPrimitive(PrimitiveType t, Value& v, bool keep = true) {
    v.kind = Value::Kind::kPrimitive;
    v.primitive = t;
    switch (t) {
      case PrimitiveType::kBoolean:
      case PrimitiveType::kByte:
        v.integer = r_.ReadUInt8();
        break;
      case PrimitiveType::kSByte:
        // Goes through a signed byte so that the sign survives the widening: 0xFF is stored as -1,
        // not 255.
        v.integer = static_cast<int8_t>(r_.ReadUInt8());
        break;
      case PrimitiveType::kInt16: {
        const auto b = r_.ReadBytes(2);
        // Low byte first, then narrowed to get the sign: the bytes FE FF make 0xFFFE, which is
        // stored as -2. The UInt16 case below keeps the same bytes as 65534.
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
        // A Single is kept as its 32 raw bits, not converted, so a user must reinterpret the low
        // half of `integer`.
        v.integer = r_.ReadUInt32();
        break;
      case PrimitiveType::kInt64:
      case PrimitiveType::kUInt64:
      case PrimitiveType::kDouble:
      case PrimitiveType::kTimeSpan:
      case PrimitiveType::kDateTime:
        // Eight bytes are kept as they are for all five types. A UInt64 above the signed range
        // therefore looks negative, 2^64 - 1 as -1, and has to be cast back.
        v.integer = r_.ReadInt64();
        break;
      case PrimitiveType::kChar: {
        // One UTF-8 character: its lead byte tells how many bytes follow.
        const uint8_t lead = r_.ReadUInt8();
        // A lead byte of 0xE2, for example, is at least 0xE0 but below 0xF0, so two more bytes
        // belong to the character. They have to be read even when the text is not kept, or the
        // next value would start inside this one.
        const size_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        const auto rest = r_.ReadBytes(more);
        if (r_.ok() && keep) {
          std::string text(1, static_cast<char>(lead));
          text.append(reinterpret_cast<const char*>(rest.data()), rest.size());
          if (!KeepText(std::move(text), v)) return false;
        }
        break;
      }
      case PrimitiveType::kDecimal:
      case PrimitiveType::kString: {
        std::string text = ReadString();
        if (r_.ok() && keep && !KeepText(std::move(text), v)) return false;
        break;
      }
      case PrimitiveType::kNull:
        return Fail("a primitive value of type Null");
    }
    // Covers the cases above that leave the switch without a check of their own.
    return r_.ok() || Fail("truncated primitive value");
  }

  bool ReadMemberTypes(size_t count, std::vector<MemberType>& types) {
    // `count` was limited to kMaxMembersPerClass by ReadClassInfo, so the product is small and
    // cannot overflow.
    if (!Charge(count * sizeof(MemberType))) return false;
    types.resize(count);
    for (auto& t : types) {
      const uint8_t b = r_.ReadUInt8();
      if (!r_.ok()) return false;
      if (b > 7) return Fail("unknown member type");
      t.binaryType = static_cast<BinaryType>(b);
    }
    // A second round, because the additional infos start only after the type byte of the last
    // member.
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
        t.className = ReadString();
        return r_.ok();
      case BinaryType::kClass:
        t.className = ReadString();
        t.libraryId = r_.ReadInt32();
        return r_.ok();
      default:
        return true;
    }
  }

  // ClassInfo: object id, name, member count and names.
  bool ReadClassInfo(int32_t& id, ClassShape& shape) {
    id = r_.ReadInt32();
    shape.name = ReadString();
    const int32_t count = r_.ReadInt32();
    // Each name takes at least its length byte, hence a minimum of 1 byte per item.
    if (!r_.ok() || !CountFits(count, 1)) return false;
    if (static_cast<size_t>(count) > kMaxMembersPerClass) {
      return Fail("the list is damaged: a class declares too many members");
    }
    // Pays for the shape, its entry in `shapes_` and the name objects. The characters of long
    // names are charged by ReadString, and the member types later by the code that sizes their
    // vector.
    if (!Charge(sizeof(ClassShape) + kMapNodeCost + count * sizeof(std::string))) return false;
    shape.memberNames.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && r_.ok(); ++i) shape.memberNames.push_back(ReadString());
    return r_.ok();
  }

  bool ReadClassValues(int32_t id, std::shared_ptr<const ClassShape> shape, int depth) {
    // Registered before its members so that a member can refer back to its owner.
    Object* obj = Register(id, Object::Kind::kClass);
    if (!obj) return false;
    obj->shape = shape;
    // Charged for each object, even when the shape is shared: this is what stops a short stream
    // from repeating a wide class with cheap records and growing out of proportion.
    if (!Charge(shape->memberTypes.size() * sizeof(Value))) return false;
    std::vector<Value> values(shape->memberTypes.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (!ReadMember(shape->memberTypes[i], values[i], depth)) return false;
    }
    // `obj` is still good: the nodes of a map stay where they are while others are added.
    obj->members = std::move(values);
    return true;
  }

  // One member value: a raw primitive for primitive members, otherwise one record.
  bool ReadMember(const MemberType& type, Value& v, int depth) {
    if (type.binaryType == BinaryType::kPrimitive) return ReadPrimitive(type.primitive, v);
    // Only fills the parameter: with null runs disallowed it stays 0, and a null member is seen
    // from the kind of `v`.
    int64_t nulls = 0;
    if (!ReadValueRecord(v, depth, /*nullRuns=*/false, nulls)) return false;
    return true;
  }

  // A record in value position. With `nullRuns`, null-run records are allowed and their count
  // is returned in `nulls` (a single ObjectNull counts one); otherwise `nulls` stays 0.
  bool ReadValueRecord(Value& v, int depth, bool nullRuns, int64_t& nulls) {
    if (depth >= kMaxDepth) return Fail("objects nested too deeply");
    nulls = 0;
    // Goes round again only after a library record, which uses up input, so the loop ends with the
    // data at the latest.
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
          // The two records differ just in the width of the count: one unsigned byte, or a signed
          // Int32 whose negative values are refused below.
          nulls = t == RecordType::kObjectNullMultiple256 ? r_.ReadUInt8() : r_.ReadInt32();
          if (!r_.ok()) return false;
          // A run of zero has to be refused: ReadArrayElements would take `nulls == 0` for an
          // ordinary element and advance by one slot.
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
          // The only place where the depth grows. An object at the top level has depth 0, one
          // written inside it depth 1, and the one that would reach 64 is refused.
          if (!ReadObject(t, depth + 1, &id)) return false;
          v = Value{};
          v.kind = Value::Kind::kReference;
          // An object written inline ends up in the object table like any other, so users follow
          // one kind of link wherever the record stood.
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
        auto shape = std::make_shared<ClassShape>();
        if (!ReadClassInfo(id, *shape)) return false;
        const bool typed = t == RecordType::kClassWithMembersAndTypes ||
                           t == RecordType::kSystemClassWithMembersAndTypes;
        if (typed) {
          if (!ReadMemberTypes(shape->memberNames.size(), shape->memberTypes)) return false;
        } else {
          // Without type information every member value is a record of its own.
          if (!Charge(shape->memberNames.size() * sizeof(MemberType))) return false;
          shape->memberTypes.assign(shape->memberNames.size(), MemberType{});
        }
        if (t == RecordType::kClassWithMembersAndTypes || t == RecordType::kClassWithMembers) {
          // The library id stands after the member types and before the values, the place where
          // WriteClassWithMembersAndTypes puts it.
          shape->libraryId = r_.ReadInt32();
          if (!r_.ok()) return false;
        }
        // The shape must be known before the values are read, since a member may hold a further
        // object of the same class as a ClassWithId record, as in a linked list.
        if (!shapes_.emplace(id, shape).second) return Fail("duplicate object id");
        if (!ReadClassValues(id, std::move(shape), depth)) return false;
        break;
      }
      case RecordType::kClassWithId: {
        id = r_.ReadInt32();
        const int32_t metadataId = r_.ReadInt32();
        if (!r_.ok()) return false;
        const auto it = shapes_.find(metadataId);
        if (it == shapes_.end()) return Fail("a class refers to unknown metadata");
        // Shared, not copied: an object of a known class costs only its values.
        if (!ReadClassValues(id, it->second, depth)) return false;
        break;
      }
      case RecordType::kBinaryObjectString: {
        id = r_.ReadInt32();
        std::string text = ReadString();
        if (!r_.ok()) return false;
        Object* obj = Register(id, Object::Kind::kString);
        if (!obj) return false;
        obj->text = std::move(text);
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
    // Each dimension brings a four-byte length, so the rank is checked against the bytes left
    // before the loop runs.
    if (rank < 1 || !CountFits(rank, 4)) return Fail("bad array rank");
    int64_t length = 1;
    for (int32_t i = 0; i < rank; ++i) {
      const int32_t n = r_.ReadInt32();
      if (!r_.ok()) return false;
      if (n < 0) return Fail("negative array length");
      // Several dimensions are flattened into one count: 2 by 3 gives 6 elements. The product
      // cannot overflow, because it is at most 2^28 before it is multiplied by a number below
      // 2^31.
      length *= n;
      if (length > kMaxArrayLength) return Fail("array too long");
    }
    const auto type = static_cast<BinaryArrayType>(kind);
    if (type == BinaryArrayType::kSingleOffset || type == BinaryArrayType::kJaggedOffset ||
        type == BinaryArrayType::kRectangularOffset) {
      // They still have to be read past, or the element type byte would be taken from the first
      // bound. A failure here is caught by the check after that byte.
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
    // Registered before its elements, so that the id is taken while nested objects are read; one
    // of them using the same id is then a duplicate.
    Object* obj = Register(id, Object::Kind::kArray);
    if (!obj) return false;
    obj->length = length;
    if (type.binaryType == BinaryType::kPrimitiveArray) {
      if (!CountFits(length, 1)) return false;
      Value ignored;
      for (int64_t i = 0; i < length; ++i) {
        if (!ReadPrimitive(type.primitive, ignored, /*keep=*/false)) return false;
      }
      return true;
    }
    // Every record takes at least one byte and a null run covers at least one slot, so this
    // loop runs at most once per input byte.
    using Element = std::pair<int64_t, Value>;
    std::vector<Element> elements;
    // `i` is the slot, not the number of records read. For length 5, a reference, a null run of 3
    // and another reference leave elements at 0 and 4.
    for (int64_t i = 0; i < length;) {
      Value v;
      int64_t nulls = 0;
      if (!ReadValueRecord(v, depth, /*nullRuns=*/true, nulls)) return false;
      if (nulls > 0) {
        // With length 10 and `i` at 7, a run of 3 just fits and a run of 4 is refused.
        if (nulls > length - i) return Fail("a null run passes the end of its array");
        i += nulls;
        continue;
      }
      if (v.kind != Value::Kind::kNull) {
        // The vector doubles when full: what it takes is its capacity, counted as it grows.
        if (elements.size() == elements.capacity()) {
          const size_t grown = std::max<size_t>(elements.capacity() * 2, 1);
          // Only the growth is charged: going from 4 to 8 slots counts 4 elements, the first 4
          // having been paid for earlier.
          if (!Charge((grown - elements.capacity()) * sizeof(Element))) return false;
          elements.reserve(grown);
        }
        elements.emplace_back(i, v);
      }
      ++i;
    }
    obj->elements = std::move(elements);  // the map node stays where it is
    return true;
  }

  engine::BinaryReader r_;
  Graph graph_;
  // Keyed by the id of the object whose record spelled the class out. Objects hold the same shapes
  // through shared pointers, so these outlive the parser.
  std::map<int32_t, std::shared_ptr<const ClassShape>> shapes_;
  std::string error_;
  // Fixed at construction. An input of 1000 bytes may use 16 × 1000 + 1048576 = 1064576 bytes, the
  // slack letting very small streams pass.
  size_t budget_;
  size_t used_ = 0;
};

}  // namespace

// Each call has its own parser, so calls share no state. Check `graph` before use: on failure it
// is empty and `error` says why.
ParseResult Parse(std::span<const uint8_t> bytes) {
  return Parser(bytes).Run();
}

}  // namespace pomelu::nrbf
