#pragma once
// The member layouts of struct and union types, as the debugger reads them
// from the debugging information, and the tables that take a record's tag
// to its members and its layout. F is the representation of a member's
// type, as in Field. Nothing here computes a layout: the records only hold,
// compare and print what their builder found.

#include "common/base_types.hpp"
#include "common/show.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/type_components.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler {

template <typename F> struct FieldDesc;

// The members of one record, keyed by member index. The map is declared
// while FieldDesc is still incomplete (a descriptor holds its nested
// record by value); the standard library's map accepts that as long as
// nothing uses the map before FieldDesc is complete.
template <typename F> struct FieldDescRecord {
  std::map<std::int64_t, FieldDesc<F>> fdrMap;
  // The same keys, and equal descriptors under each.
  friend bool operator==(const FieldDescRecord&, const FieldDescRecord&) = default;
};

// One member of a laid-out record: the byte offset of its storage from the
// start of the record, its declaration, for a bit-field the position of its
// first bit in that storage (0 otherwise), and the descriptors of a member
// that carries a layout of its own.
template <typename F> struct FieldDesc {
  expr::Expr fieldOffset;
  Field<F> fieldDefinition;
  expr::Expr bitfieldOffset;
  std::optional<FieldDescRecord<F>> fieldRecord;
  friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

// The layout of one struct or union: its members, its size in bytes, and
// the type of its first member (for a record without members, int).
template <typename F> struct RecordLayout {
  FieldDescRecord<F> topLayout;
  common::StorageSize recordSize;
  F relevantField;
};

// The layouts of all records by tag identity.
template <typename F> struct RecordLayouts { std::map<TagIdent, RecordLayout<F>> recordLayoutMap; };

// The member declarations of every record, in member order, and their
// layouts.
template <typename F> struct RecordInfos {
  std::map<TagIdent, std::vector<Field<F>>> records;
  RecordLayouts<F> recordLayouts;
};

// "FieldDesc {fieldOffset = 2, fieldDefinition = Field {...}, bitfieldOffset
// = 0, fieldRecord = Nothing}", parenthesised at precedence 11 and above;
// the offsets print as expressions, never parenthesised.
template <typename F> void showsPrec(std::string& out, int prec, const FieldDesc<F>& desc) {
  common::showRecord(out, prec, "FieldDesc", common::field("fieldOffset", desc.fieldOffset),
                     common::field("fieldDefinition", desc.fieldDefinition),
                     common::field("bitfieldOffset", desc.bitfieldOffset),
                     common::field("fieldRecord", desc.fieldRecord));
}

// "FieldDescRecord {fdrMap = fromList [(0,FieldDesc {...})]}", the entries
// in ascending key order.
template <typename F> void showsPrec(std::string& out, int prec, const FieldDescRecord<F>& record) {
  common::showRecord(out, prec, "FieldDescRecord", common::field("fdrMap", record.fdrMap));
}

// "RecordLayout {topLayout = ..., recordSize = StorageSize {unStorageSize =
// 4}, relevantField = int}".
template <typename F> void showsPrec(std::string& out, int prec, const RecordLayout<F>& layout) {
  common::showRecord(out, prec, "RecordLayout", common::field("topLayout", layout.topLayout),
                     common::field("recordSize", layout.recordSize),
                     common::field("relevantField", layout.relevantField));
}

} // namespace vornale::translator::compiler
