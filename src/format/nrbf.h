// The record layer of the MS-NRBF binary object-graph format: a writer of the records our list
// file needs, and a reader that turns any stream of the common records into a table of objects
// by id. Knows nothing of projects; save_file_list.h maps the graph to the project list.
//
// The reader is meant for files from anywhere: every count is checked against the bytes left
// before anything is allocated or looped over, nesting is bounded, null runs are stored without
// expanding them, and any malformed input gives an error message instead of a graph.
// Plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/binary_io.h"

namespace pomelu::nrbf {

enum class RecordType : uint8_t {
  kSerializedStreamHeader = 0,
  kClassWithId = 1,
  kSystemClassWithMembers = 2,
  kClassWithMembers = 3,
  kSystemClassWithMembersAndTypes = 4,
  kClassWithMembersAndTypes = 5,
  kBinaryObjectString = 6,
  kBinaryArray = 7,
  kMemberPrimitiveTyped = 8,
  kMemberReference = 9,
  kObjectNull = 10,
  kMessageEnd = 11,
  kBinaryLibrary = 12,
  kObjectNullMultiple256 = 13,
  kObjectNullMultiple = 14,
  kArraySinglePrimitive = 15,
  kArraySingleObject = 16,
  kArraySingleString = 17,
};

enum class BinaryType : uint8_t {
  kPrimitive = 0,
  kString = 1,
  kObject = 2,
  kSystemClass = 3,
  kClass = 4,
  kObjectArray = 5,
  kStringArray = 6,
  kPrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
  kBoolean = 1,
  kByte = 2,
  kChar = 3,
  kDecimal = 5,
  kDouble = 6,
  kInt16 = 7,
  kInt32 = 8,
  kInt64 = 9,
  kSByte = 10,
  kSingle = 11,
  kTimeSpan = 12,
  kDateTime = 13,
  kUInt16 = 14,
  kUInt32 = 15,
  kUInt64 = 16,
  kNull = 17,
  kString = 18,
};

enum class BinaryArrayType : uint8_t {
  kSingle = 0,
  kJagged = 1,
  kRectangular = 2,
  kSingleOffset = 3,
  kJaggedOffset = 4,
  kRectangularOffset = 5,
};

// The declared type of one member, with its additional information.
struct MemberType {
  BinaryType binaryType = BinaryType::kObject;
  PrimitiveType primitive = PrimitiveType::kInt32;  // kPrimitive, kPrimitiveArray
  std::string className;                            // kSystemClass, kClass
  int32_t libraryId = 0;                            // kClass
};

// ---------------------------------------------------------------------------------------------
// Writing. Each call appends one record (or one member value) to the writer.

void WriteHeader(engine::BinaryWriter& w, int32_t rootId);
void WriteLibrary(engine::BinaryWriter& w, int32_t libraryId, std::string_view name);
// ClassWithMembersAndTypes when libraryId is set, SystemClassWithMembersAndTypes otherwise. The
// member values follow, written by the caller in member order.
void WriteClassWithMembersAndTypes(engine::BinaryWriter& w, int32_t objectId,
                                   std::string_view className,
                                   std::span<const std::string_view> memberNames,
                                   std::span<const MemberType> memberTypes,
                                   std::optional<int32_t> libraryId);
void WriteClassWithId(engine::BinaryWriter& w, int32_t objectId, int32_t metadataId);
void WriteObjectString(engine::BinaryWriter& w, int32_t objectId, std::string_view value);
void WriteMemberReference(engine::BinaryWriter& w, int32_t idRef);
// One-dimensional BinaryArray of `length` elements of the given type; elements follow.
void WriteSingleBinaryArray(engine::BinaryWriter& w, int32_t objectId, int32_t length,
                            const MemberType& elementType);
// A run of `count` null array slots, in the shortest record.
void WriteNulls(engine::BinaryWriter& w, int32_t count);
void WriteMessageEnd(engine::BinaryWriter& w);

// ---------------------------------------------------------------------------------------------
// Reading.

// A member value or array element.
struct Value {
  enum class Kind { kNull, kPrimitive, kReference };
  Kind kind = Kind::kNull;
  PrimitiveType primitive = PrimitiveType::kNull;
  int64_t integer = 0;  // integral primitives, booleans; the raw bits of floating ones
  std::string text;     // Char, Decimal and String primitives
  int32_t ref = 0;      // kReference: the id of an object (also of one that was written inline)
};

struct Object {
  enum class Kind { kClass, kString, kArray };
  Kind kind = Kind::kClass;
  // kClass
  std::string className;
  int32_t libraryId = 0;  // 0 for classes of the system library
  std::vector<std::string> memberNames;
  std::vector<Value> members;
  // kString
  std::string text;
  // kArray: the element count, and only the elements that are not null, by ascending index.
  // Elements of primitive arrays are not kept.
  int64_t length = 0;
  std::vector<std::pair<int64_t, Value>> elements;

  const Value* Member(std::string_view name) const;
};

struct Graph {
  int32_t rootId = 0;
  std::map<int32_t, Object> objects;
  std::map<int32_t, std::string> libraries;

  const Object* Find(int32_t id) const;
  // The object a value refers to; nothing for null, primitive or dangling values.
  const Object* Deref(const Value& v) const;
};

struct ParseResult {
  std::optional<Graph> graph;
  std::string error;  // why there is no graph
};

// Reads one graph from its header up to MessageEnd; bytes after MessageEnd are ignored.
ParseResult Parse(std::span<const uint8_t> bytes);

}  // namespace pomelu::nrbf
