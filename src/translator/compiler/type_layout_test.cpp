/*
 * Checks how the member layout records print and when they compare equal. Descriptors come from
 * member, are placed in records under explicit keys, and are then shown as text or compared with
 * each other. The expected strings spell out the complete output, so a renamed or reordered field
 * in the show functions breaks them.
 */
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace type_layout_test {
namespace {

using type_test::intType;
using T = NoAnnotation;

// The index becomes the declaration's own fieldIndex and is independent of the key under which a
// test stores the descriptor. The offset is in bytes; the member is no bit-field, so its bit
// offset is 0.
FieldDesc<QualType> member(std::string name, std::int64_t index, std::int64_t offset,
                           QualType type = intType,
                           std::optional<FieldDescRecord<QualType>> nested = std::nullopt) {
  return {expr::Value{offset},
          Field<QualType>{std::move(name), std::move(type), std::nullopt, false, index},
          expr::Value{0}, std::move(nested)};
}

// The text of member("x", 0, 2), shared by several tests; it has to follow the values that member
// fills in.
const std::string xText = "FieldDesc {fieldOffset = 2, fieldDefinition = Field {fieldName = "
                          "\"x\", fieldType = int, fieldBitfield = Nothing, "
                          "fieldAnonymousStructUnion = False, fieldIndex = 0}, bitfieldOffset = "
                          "0, fieldRecord = Nothing}";

TEST(LayoutText, WrapsADescriptorInParenthesesFromPrecedenceElevenOn) {
  const FieldDesc<QualType> x = member("x", 0, 2);
  EXPECT_EQ(common::show(x), xText);
  // Precedence 10 is the last one without parentheses. List elements stay bare as well.
  EXPECT_EQ(common::showPrec(10, x), xText);
  EXPECT_EQ(common::showPrec(11, x), "(" + xText + ")");
  EXPECT_EQ(common::show(std::vector{x, x}), "[" + xText + "," + xText + "]");
}

TEST(LayoutText, PrintsANestedRecordAsAnArgument) {
  const FieldDesc<QualType> x = member("x", 0, 2, intType, FieldDescRecord<QualType>{});
  const std::string text = common::show(x);
  // The nested record is wrapped because it is the argument of Just; printed alone it has no
  // parentheses. An empty nested record still differs from Nothing.
  EXPECT_EQ(text.substr(text.find(", fieldRecord")),
            ", fieldRecord = Just (FieldDescRecord {fdrMap = fromList []})}");
}

TEST(LayoutText, ListsTheMembersInAscendingKeyOrder) {
  FieldDescRecord<QualType> record;
  record.fdrMap.emplace(1, member("y", 1, 4));
  record.fdrMap.emplace(0, member("x", 0, 2));
  // Inserted as 1, 0, -1 and printed as -1, 0, 1. The descriptor under -1 has fieldIndex 0, so the
  // order comes from the key and not from the member; a negative key gets no parentheses.
  record.fdrMap.emplace(-1, member("x", 0, 2));
  const std::string yText = "FieldDesc {fieldOffset = 4, fieldDefinition = Field {fieldName = "
                            "\"y\", fieldType = int, fieldBitfield = Nothing, "
                            "fieldAnonymousStructUnion = False, fieldIndex = 1}, bitfieldOffset "
                            "= 0, fieldRecord = Nothing}";
  EXPECT_EQ(common::show(record), "FieldDescRecord {fdrMap = fromList [(-1," + xText + "),(0," +
                                      xText + "),(1," + yText + ")]}");
}

TEST(LayoutText, PrintsARecordLayoutWithItsStorageSize) {
  const RecordLayout<QualType> empty{{}, common::StorageSize{0}, intType};
  EXPECT_EQ(common::show(empty), "RecordLayout {topLayout = FieldDescRecord {fdrMap = fromList "
                                 "[]}, recordSize = StorageSize {unStorageSize = 0}, "
                                 "relevantField = int}");
}

TEST(LayoutEquality, ComparesKeysAndDescriptorsWhateverTheInsertionOrder) {
  // Takes the entries by value so that the descriptors can be moved into the map. Keys must differ
  // within one list, as emplace keeps the first entry of a duplicate.
  const auto recordOf = [](std::vector<std::pair<std::int64_t, FieldDesc<QualType>>> entries) {
    FieldDescRecord<QualType> record;
    for (auto& [key, desc] : entries)
      record.fdrMap.emplace(key, std::move(desc));
    return record;
  };
  // Member types are equal when they match after typedefs are resolved, so a member of type myint
  // equals one of type int although the two print differently.
  const QualType myint = newQualType({}, Typedef<T>{"myint", intType});
  const struct {
    std::string what;
    FieldDescRecord<QualType> a;
    FieldDescRecord<QualType> b;
    bool equal;
  } rows[] = {
      {"insertion order does not matter",
       recordOf({{0, member("x", 0, 0)}, {1, member("y", 1, 2)}}),
       recordOf({{1, member("y", 1, 2)}, {0, member("x", 0, 0)}}), true},
      {"equal descriptors under different keys", recordOf({{0, member("x", 0, 0)}}),
       recordOf({{1, member("x", 0, 0)}}), false},
      {"an absent nested record against an empty one", recordOf({{0, member("x", 0, 0)}}),
       recordOf({{0, member("x", 0, 0, intType, FieldDescRecord<QualType>{})}}), false},
      {"member types compare as types", recordOf({{0, member("x", 0, 0, myint)}}),
       recordOf({{0, member("x", 0, 0)}}), true},
      {"offsets compare as expressions", recordOf({{0, member("x", 0, 0)}}),
       recordOf({{0, member("x", 0, 4)}}), false},
      {"a missing entry", recordOf({{0, member("x", 0, 0)}}), recordOf({}), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.a == row.b, row.equal);
    EXPECT_EQ(row.a != row.b, !row.equal);
  }
}

} // namespace
} // namespace type_layout_test
} // namespace vornale::translator::compiler
