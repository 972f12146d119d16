// The record layer of the MS-NRBF binary object-graph format: a writer of the records our list
// file needs, and a reader that turns any stream of the common records into a table of objects
// by id. Knows nothing of projects; save_file_list.h maps the graph to the project list.
//
// The reader is meant for files from anywhere: every count is checked against the bytes left
// before anything is allocated or looped over, every allocation is counted against a bound
// proportional to the input, nesting is bounded, null runs are stored without expanding them,
// and any malformed input gives an error message instead of a graph.
// Plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
void WriteMessageEnd(engine::BinaryWriter& w);

// ---------------------------------------------------------------------------------------------
// Reading.

// The reader's bounds. The graph and the reader's own tables together may take at most
// kMemoryPerInputByte bytes per input byte (plus kMemorySlack); a class may declare at most
// kMaxMembersPerClass members and a stream hold at most kMaxObjects objects. Past any of them
// the input is refused as damaged: a list of projects comes nowhere near them, while a small
// hostile stream that reuses one wide class record by record could otherwise ask for a hundred
// times its size.
inline constexpr size_t kMemoryPerInputByte = 16;
inline constexpr size_t kMemorySlack = size_t{1} << 20;
inline constexpr size_t kMaxMembersPerClass = 256;
inline constexpr size_t kMaxObjects = size_t{1} << 18;

// A member value or array element; small, so that a graph costs a small multiple of its input.
struct Value {
  enum class Kind : uint8_t { kNull, kPrimitive, kReference };
  Kind kind = Kind::kNull;
  PrimitiveType primitive = PrimitiveType::kNull;
  int32_t ref = 0;  // kReference: the id of an object (also of one that was written inline)
  // Integral primitives and booleans; the raw bits of floating ones; for Char, Decimal and
  // String primitives the index of their text in Graph::texts.
  int64_t integer = 0;
};

// The name, library and members of a class, shared by every object of it.
struct ClassShape {
  std::string name;
  int32_t libraryId = 0;  // 0 for classes of the system library
  std::vector<std::string> memberNames;
  std::vector<MemberType> memberTypes;
};

struct Object {
  enum class Kind : uint8_t { kClass, kString, kArray };
  Kind kind = Kind::kClass;
  // kClass: the class and the values in member order.
  std::shared_ptr<const ClassShape> shape;
  std::vector<Value> members;
  // kString
  std::string text;
  // kArray: the element count, and only the elements that are not null, by ascending index.
  // Elements of primitive arrays are not kept.
  int64_t length = 0;
  std::vector<std::pair<int64_t, Value>> elements;

  const std::string& className() const;
  int32_t libraryId() const;
  const Value* Member(std::string_view name) const;
};

struct Graph {
  int32_t rootId = 0;
  std::map<int32_t, Object> objects;
  std::map<int32_t, std::string> libraries;
  std::vector<std::string> texts;  // of Char, Decimal and String primitive values

  const Object* Find(int32_t id) const;
  // The object a value refers to; nothing for null, primitive or dangling values.
  const Object* Deref(const Value& v) const;
  // The text of a Char, Decimal or String primitive value; empty for any other value.
  const std::string& TextOf(const Value& v) const;
};

struct ParseResult {
  std::optional<Graph> graph;
  std::string error;      // why there is no graph
  size_t memoryUsed = 0;  // what the graph and the reader's tables took, as counted for the bound
};

// Reads one graph from its header up to MessageEnd; bytes after MessageEnd are ignored.
ParseResult Parse(std::span<const uint8_t> bytes);

}  // namespace pomelu::nrbf
