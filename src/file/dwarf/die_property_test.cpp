// The property accessors of debugging-information entries.

#include "common/diagnostic_sink_test_support.hpp"
#include "file/dwarf/die_property.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vornale::file::dwarf {
namespace {

using translator::clang::Endian;

// nullopt for either argument leaves that attribute absent, which is how the cases tell a missing
// size from a size of 0.
DebugDIE baseType(std::optional<std::uint64_t> bytes, std::optional<std::int64_t> bits) {
  DIE_BaseType d;
  d._type_byte_size = bytes;
  d._type_bit_size = bits;
  return d;
}

DebugDIE member(std::optional<std::uint64_t> bytes, std::optional<std::int64_t> bits) {
  DIE_Member<RefDIE> d;
  d._member_byte_size = bytes;
  d._member_bit_size = bits;
  return d;
}

DebugDIE typedefOf(std::optional<RefDIE> type) {
  DIE_Typedef<RefDIE> d;
  d._typedef_ref_type = type;
  return d;
}

DebugDIE constOf(std::optional<RefDIE> type) {
  return DIE_ModifierType<RefDIE>{common::options::Qualifier::Const, std::nullopt, type};
}

// Resolves references through a table of entries by node number.
DIEResolver resolverOf(std::map<std::int64_t, DebugDIE> entries) {
  // The lambda owns the table, so the resolver may outlive its argument. at throws
  // std::out_of_range for a number that is not in the table, so a reference the case did not
  // foresee fails the test.
  return [entries = std::move(entries)](const RefDIE& r) { return entries.at(r.refNode); };
}

// With an empty table a resolve would throw, so the tests using it also show that no reference is
// followed.
const DIEResolver noEntries = resolverOf({});

// die is the start of the chain and entries holds what its references lead to, keyed by node
// number. sizes is the raw pair of bits and bytes; bitSize and byteSize are what the two
// converting queries make of it.
struct SizeCase {
  std::string name;
  DebugDIE die;
  std::map<std::int64_t, DebugDIE> entries;
  SizeProperties sizes;
  std::optional<std::int64_t> bitSize;
  std::optional<std::uint64_t> byteSize;
};

class TypeSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TypeSizes, FollowsTheChainToTheSizes) {
  const auto& c = GetParam();
  const auto resolve = resolverOf(c.entries);
  // The comparison also fails on an error result, since an expected holding an error is unequal to
  // a plain value. value() below throws std::bad_expected_access in that case.
  EXPECT_EQ(sizeProperties(resolve, c.die), c.sizes);
  EXPECT_EQ(typeBitSize(resolve, c.die).value(), c.bitSize);
  EXPECT_EQ(typeByteSize(resolve, c.die).value(), c.byteSize);
}

// In the sizes pair bits come first. The chain case goes from the typedef to node 1, the const,
// and on to node 2, whose 2 bytes give 16 bits. The bit-only cases pin the rounding: 3 bits make 0
// bytes and 12 make 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeSizes,
    ::testing::Values(
        SizeCase{"ByteSizeOnly", baseType(4, std::nullopt), {}, {std::nullopt, 4}, 32, 4},
        SizeCase{"BitSizeOnly", member(std::nullopt, 3), {}, {3, std::nullopt}, 3, 0},
        SizeCase{"BitSizeRoundedDown", member(std::nullopt, 12), {}, {12, std::nullopt}, 12, 1},
        SizeCase{"BothGiven", baseType(2, 12), {}, {12, 2}, 12, 2},
        SizeCase{"NeitherGiven",
                 baseType(std::nullopt, std::nullopt),
                 {},
                 {},
                 std::nullopt,
                 std::nullopt},
        SizeCase{"TypedefOfConstOfBase",
                 typedefOf(RefDIE{1}),
                 {{1, constOf(RefDIE{2})}, {2, baseType(2, std::nullopt)}},
                 {std::nullopt, 2},
                 16,
                 2}),
    [](const auto& info) { return info.param.name; });

// The flag behind the report lives as long as the process, so a single line must come from the
// four calls together. The other size cases here give their modifiers a type, which leaves the
// flag unset until this test.
TEST(TypeSizes, ReportsAModifierWithoutTypeOnce) {
  const common::testing::CapturedDiagnostics diagnostics;
  EXPECT_EQ(sizeProperties(noEntries, constOf(std::nullopt)), SizeProperties{});
  EXPECT_EQ(sizeProperties(noEntries, constOf(std::nullopt)), SizeProperties{});
  EXPECT_EQ(typeBitSize(noEntries, constOf(std::nullopt)).value(), std::nullopt);
  EXPECT_EQ(typeByteSize(noEntries, constOf(std::nullopt)).value(), std::nullopt);
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"bad DWARF: modifier type does not refer to anything"});
}

struct SizeFailure {
  std::string name;
  DebugDIE die;
  std::map<std::int64_t, DebugDIE> entries;
  std::string error;
};

class TypeSizeFailure : public ::testing::TestWithParam<SizeFailure> {};

TEST_P(TypeSizeFailure, IsAnErrorResult) {
  const auto& c = GetParam();
  const auto resolve = resolverOf(c.entries);
  const auto sizes = sizeProperties(resolve, c.die);
  // ASSERT stops the test on a value, because error() may be called only when there is none.
  ASSERT_FALSE(sizes.has_value());
  EXPECT_EQ(sizes.error(), c.error);
  EXPECT_EQ(typeBitSize(resolve, c.die).error(), c.error);
  EXPECT_EQ(typeByteSize(resolve, c.die).error(), c.error);
}

// In CyclicChain the references taken are 1, 2 and 1 again, and the repeated 1 is the failure;
// SelfReference fails at its second 1. ConstOfFormalParameter shows that the text names the entry
// where the chain stopped, not the one it started from.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeSizeFailure,
    ::testing::Values(SizeFailure{"SubroutineType",
                                  DIE_SubroutineType<RefDIE>{},
                                  {},
                                  "sizeProperties does not handle: DW_TAG_subroutine_type"},
                      SizeFailure{"TypedefWithoutType",
                                  typedefOf(std::nullopt),
                                  {},
                                  "sizeProperties does not handle: DW_TAG_typedef"},
                      SizeFailure{
                          "NoEntry", DIE_NoDIE{}, {}, "sizeProperties does not handle: no entry"},
                      SizeFailure{"ConstOfFormalParameter",
                                  constOf(RefDIE{1}),
                                  {{1, emptyFormalParameter<RefDIE>()}},
                                  "sizeProperties does not handle: DW_TAG_formal_parameter"},
                      SizeFailure{"CyclicChain",
                                  typedefOf(RefDIE{1}),
                                  {{1, constOf(RefDIE{2})}, {2, typedefOf(RefDIE{1})}},
                                  "sizeProperties: cyclic type reference"},
                      SizeFailure{"SelfReference",
                                  typedefOf(RefDIE{1}),
                                  {{1, typedefOf(RefDIE{1})}},
                                  "sizeProperties: cyclic type reference"}),
    [](const auto& info) { return info.param.name; });

// The type and the endianity are fixed so that the tests of typeRef and endianity have known
// values to expect.
DebugDIE variable(std::optional<bool> external, std::optional<bool> declaration) {
  DIE_Variable<RefDIE> d;
  d._variable_external = external;
  d._variable_declaration = declaration;
  d._variable_type = RefDIE{7};
  d._variable_endianity = Endian::BigEndian;
  return d;
}

TEST(DIEProperties, ReadTheFlagsOfVariablesAndSubprograms) {
  EXPECT_TRUE(external(variable(true, std::nullopt)));
  EXPECT_FALSE(external(variable(std::nullopt, true)));
  EXPECT_FALSE(external(variable(false, std::nullopt)));
  EXPECT_FALSE(external(baseType(4, std::nullopt)));
  EXPECT_TRUE(declaration(variable(std::nullopt, true)));
  EXPECT_FALSE(declaration(variable(true, std::nullopt)));
  DIE_SubProgram<RefDIE> f;
  f._sub_program_external = true;
  EXPECT_TRUE(external(f));
  EXPECT_FALSE(declaration(f));
  EXPECT_EQ(endianity(variable(true, true)), Endian::BigEndian);
  EXPECT_EQ(endianity(baseType(4, std::nullopt)), std::nullopt);
}

TEST(DIEProperties, NameASubrangeByItsRecord) {
  DIE_SubrangeType<RefDIE> range{emptySubrange<RefDIE>()};
  range._subrange_type_data._subrange_name = "index";
  EXPECT_EQ(name(range), "index");
  DIE_BaseType base;
  base._type_name = "int";
  EXPECT_EQ(name(base), "int");
  EXPECT_EQ(name(DIE_UnspecifiedParameters{}), std::nullopt);
  EXPECT_EQ(name(DIE_NoDIE{}), std::nullopt);
}

TEST(DIEProperties, TypeRefOfAnEnumeratorIsItsOnlyEnumeration) {
  DIEGraph graph;
  graph.insertNode(1, DIE_EnumerationType<RefDIE>{});
  graph.insertNode(2, emptyEnumerator<RefDIE>());
  graph.insertEdge(1, 2, EdgeKind::Child);
  const std::pair<common::Node, DebugDIE> enumerator{2, *graph.label(2)};
  EXPECT_EQ(typeRef(graph, enumerator), RefDIE{1});

  // A second edge into the enumerator, though a reference and not a child edge, makes the
  // enumeration ambiguous, and the earlier answer must disappear.
  graph.insertNode(3, DIE_EnumerationType<RefDIE>{});
  graph.insertEdge(3, 2, EdgeKind::RefEdge);
  EXPECT_EQ(typeRef(graph, enumerator), std::nullopt);
}

TEST(DIEProperties, TypeRefOfAVariableIsItsType) {
  // An empty graph suffices, since a variable's type is read from the entry itself; node 5 exists
  // nowhere in it.
  const DIEGraph graph;
  EXPECT_EQ(typeRef(graph, {5, variable(std::nullopt, std::nullopt)}), RefDIE{7});
  EXPECT_EQ(typeRef(graph, {5, baseType(4, std::nullopt)}), std::nullopt);
}

} // namespace
} // namespace vornale::file::dwarf
