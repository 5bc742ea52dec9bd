/*
 * Checks the conversion of DWARF entries into C types on small graphs built by hand, with node
 * numbers standing in for offsets. Helper functions make single entries, Entries joins them into a
 * graph and converts a node, and the tests compare the type, the node in its annotation, the
 * failure text or the lines on standard error. IndexedEntries does the same for the map of named
 * types. The last test instead writes a program's entries into section bytes, loads them and
 * converts what comes back.
 */
#include "debugger/symbols/debug_info_types.hpp"

#include "common/shared_variant_printing.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/debug_info.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/write_support.hpp"
#include "file/elf/section_record.hpp"
#include "translator/assembler/test_config.hpp"
#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::debug_info_types_test {
namespace {

using namespace file::dwarf;
using common::options::Qualifier;
using expression::DQT;
using expression::TypeAnnotation;
namespace tc = translator::compiler;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;

// An entry graph built node by node, children in the order added.
struct Entries {
  DIEGraph graph;
  common::Language language = common::Language::C;

  // Returns the object so that calls chain. A node with no parent can be reached by reference
  // alone; one with a parent is also listed among that parent's children.
  Entries& add(common::Node node, DebugEntry entry, std::optional<common::Node> parent = {}) {
    graph.insertNode(node, std::move(entry));
    if (parent)
      graph.insertEdge(*parent, node, EdgeKind::Child);
    return *this;
  }
  // Makes a fresh conversion at each call, so a test may change the graph or the language between
  // two calls.
  DQT type(common::Node node) const {
    return types_detail::dqtFromRef(graph, language, RefDIE{node});
  }
  std::optional<DQT> safeType(common::Node node) const {
    return types_detail::dqtFromRefSafe(graph, language, RefDIE{node});
  }
  // The text of the failure that converting the node raises; nothing when
  // it converts.
  std::optional<std::string> failure(common::Node node) const {
    // Catches BadDebugInfo alone; an exception of another type goes on and fails the test.
    try {
      type(node);
    } catch (const BadDebugInfo& e) {
      return e.what();
    }
    return std::nullopt;
  }
};

// Bytes come before bits, so a size in bits needs an empty first argument: base(encoding, {}, 16).
DebugEntry base(TypeEncoding::Name encoding, std::optional<std::uint64_t> bytes = {},
                std::optional<std::int64_t> bits = {}, std::optional<std::string> name = {}) {
  DIE_BaseType b{};
  b._type_encoding = TypeEncoding(encoding);
  b._type_byte_size = bytes;
  b._type_bit_size = bits;
  b._type_name = std::move(name);
  return b;
}
// Without a target the reference attribute stays unset, unlike a reference to a node that has no
// entry.
DebugEntry pointer(std::optional<common::Node> target) {
  DIE_PointerType<RefDIE> p{};
  if (target)
    p._pointer_ref_type = RefDIE{*target};
  return p;
}
DebugEntry modifier(Qualifier q, std::optional<common::Node> target) {
  DIE_ModifierType<RefDIE> m{};
  m._modifier = q;
  if (target)
    m._modifier_type = RefDIE{*target};
  return m;
}
DebugEntry alias(std::optional<std::string> name, std::optional<common::Node> target) {
  DIE_Typedef<RefDIE> t{};
  t._typedef_name = std::move(name);
  if (target)
    t._typedef_ref_type = RefDIE{*target};
  return t;
}
DebugEntry unspecified(std::optional<std::string> name) {
  DIE_UnspecifiedType u{};
  u._unspec_type_name = std::move(name);
  return u;
}
DebugEntry parameter(common::Node type) {
  DIE_Variable<RefDIE> v{};
  v._variable_kind = VariableKind::FormalParameterKind;
  v._variable_type = RefDIE{type};
  return v;
}
// The element is given by node and may be missing from the graph; the byte size has no default, so
// that a test states its absence.
DebugEntry array(common::Node element, std::optional<std::uint64_t> bytes,
                 std::optional<std::int64_t> bits = {}) {
  DIE_ArrayType<RefDIE> a{};
  a._array_elt_type = RefDIE{element};
  a._array_byte_size = bytes;
  a._array_bit_size = bits;
  return a;
}
DebugEntry record(RecordKind kind, std::optional<std::string> name,
                  std::optional<std::uint64_t> bytes = {}, std::optional<std::int64_t> bits = {}) {
  DIE_Record<RefDIE> r{};
  r._record_kind = kind;
  r._record_name = std::move(name);
  r._record_byte_size = bytes;
  r._record_bit_size = bits;
  return r;
}
DebugEntry enumerator(std::optional<std::string> name, std::optional<DW_Value<RefDIE>> value) {
  DIE_Enumerator<RefDIE> e{};
  e._enumerator_name = std::move(name);
  e._enumerator_const_value = std::move(value);
  return e;
}

// Serves as a plain 32-bit target and also as an entry of the wrong kind, where an enumerator, a
// member or a record is looked for.
const DebugEntry signed32 = base(TypeEncoding::DW_ATE_signed, 4, {}, "int");

// Tells which entry a level was made from, which the C type alone does not show.
std::int64_t refNodeOf(const TypeAnnotation& annotation) {
  return expression::refDIE(annotation).refNode;
}

// Returns a reference into its argument. Tests that use it beyond one statement therefore first
// keep the converted type in a variable. A type of another kind makes std::get throw, which fails
// the test.
template <typename T> const T& partOf(const tc::XQualType<TypeAnnotation>& type) {
  return std::get<T>(type.rawTypePart);
}

// What the call writes on standard error while it runs.
template <typename F> std::string stderrOf(F&& call) {
  // GoogleTest allows one capture of standard error at a time, so calls must not be nested. The
  // call should not throw either, or the capture would stay open.
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------
// Constants and tags

TEST(DwarfToValue, IntegersBecomeSignedConstantsAndOtherValuesNothing) {
  // The unsigned values pin the conversion at its edges: 2^63 becomes the smallest signed number
  // and 2^64 - 1 becomes -1, while 5 stays 5. The string "1" is not parsed as a number.
  const struct {
    DW_Value<RefDIE> value;
    std::optional<std::int64_t> constant;
  } cases[] = {
      {DW_Value_UInt{std::uint64_t{1} << 63}, std::numeric_limits<std::int64_t>::min()},
      {DW_Value_UInt{5}, 5},
      {DW_Value_UInt{std::numeric_limits<std::uint64_t>::max()}, -1},
      {DW_Value_Int{-1}, -1},
      {DW_Value_Bool{true}, std::nullopt},
      {DW_Value_String{"1"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = dwarfToValue(c.value);
    // Ends the test on a mismatch, so that below a value and its expected constant are both
    // present.
    ASSERT_EQ(value.has_value(), c.constant.has_value()) << common::show(c.value);
    if (value) {
      EXPECT_EQ(value->get<translator::expr::Value>()->value, *c.constant);
    }
  }
}

// Removes one requirement at a time: the name, the value, an integer as the value, and last the
// enumerator kind itself.
TEST(EnumeratorConstant, NeedsAnEnumeratorWithANameAndAnIntegerValue) {
  const auto constant = enumeratorConstant(enumerator("RED", DW_Value_UInt{7}));
  ASSERT_TRUE(constant);
  EXPECT_EQ(constant->name, "RED");
  EXPECT_EQ(constant->value.get<translator::expr::Value>()->value, 7);
  EXPECT_FALSE(enumeratorConstant(enumerator(std::nullopt, DW_Value_Int{1})));
  EXPECT_FALSE(enumeratorConstant(enumerator("RED", std::nullopt)));
  EXPECT_FALSE(enumeratorConstant(enumerator("RED", DW_Value_String{"1"})));
  EXPECT_FALSE(enumeratorConstant(signed32));
}

TEST(TagName, DropsTheKeywordAndMakesBareKeywordsAnonymous) {
  using common::Language;
  // Covers the split on any white space ("union\tpoint\n" gives "point") and the names returned
  // untouched: three words, surrounding spaces, a keyword in other case, and empty or blank text.
  // A bare "class" is anonymous in C++ but an ordinary name in C.
  const struct {
    Language language;
    std::optional<std::string> name;
    std::optional<std::string> tagName;
  } cases[] = {
      {Language::C, std::nullopt, std::nullopt},
      {Language::C, "struct", std::nullopt},
      {Language::C, "union", std::nullopt},
      {Language::C, "enum", std::nullopt},
      {Language::CPP, "class", std::nullopt},
      {Language::C, "class", "class"},
      {Language::C, "struct point", "point"},
      {Language::C, "union\tpoint\n", "point"},
      {Language::C, "point", "point"},
      {Language::C, " point ", " point "},
      {Language::C, "unsigned long int", "unsigned long int"},
      {Language::C, "Struct", "Struct"},
      {Language::C, "", ""},
      {Language::C, "  ", "  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tagNameOf(c.language, c.name), c.tagName) << c.name.value_or("(none)");
}

// ---------------------------------------------------------------------------
// Conversion kind by kind

TEST(DqtFromRef, AKindWithoutTypeIsAnnotatedVoidAfterItsLine) {
  // A reference type is an entry kind that convert has no case for, although its target, node 2,
  // would convert.
  DIE_ReferenceType<RefDIE> reference{};
  reference._reference_ref_type = RefDIE{2};
  Entries e;
  e.add(1, reference).add(2, signed32);
  std::optional<DQT> type;
  EXPECT_EQ(stderrOf([&] { type = e.type(1); }),
            "unexpected DWARF DIE type: DW_TAG_reference_type\n");
  EXPECT_TRUE(std::holds_alternative<tc::Void>(type->rawTypePart));
  EXPECT_TRUE(type->rawQualifiers.empty());
  EXPECT_EQ(refNodeOf(type->rawAnnotation), 1);
  // The safe variant gives nothing for the same entry and writes no line, since the line comes
  // from the step that substitutes void.
  EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(e.safeType(1)); }), "");
}

TEST(DqtFromRef, PointersAndUnspecifiedTypes) {
  Entries e;
  // Node 1 has no target, node 2 points to a real void entry, and nodes 4 and 5 differ from node 3
  // in the name alone.
  e.add(1, pointer(std::nullopt))
      .add(2, pointer(3))
      .add(3, unspecified("void"))
      .add(4, unspecified("Void"))
      .add(5, unspecified(std::nullopt));
  std::optional<DQT> untargeted;
  EXPECT_EQ(stderrOf([&] { untargeted = e.type(1); }),
            "unexpected DWARF DIE type: DW_TAG_pointer_type\n");
  // A pointer without a target turns into void itself, not into a pointer to void; node 1 in the
  // annotation shows where it came from.
  EXPECT_TRUE(std::holds_alternative<tc::Void>(untargeted->rawTypePart));
  EXPECT_EQ(refNodeOf(untargeted->rawAnnotation), 1);

  // Both levels keep their own entry: the pointer node 2, the void node 3.
  const DQT toVoid = e.type(2);
  const auto& pointee = *partOf<tc::Pointer<TypeAnnotation>>(toVoid).pointee;
  EXPECT_TRUE(std::holds_alternative<tc::Void>(pointee.rawTypePart));
  EXPECT_EQ(refNodeOf(pointee.rawAnnotation), 3);
  EXPECT_EQ(refNodeOf(toVoid.rawAnnotation), 2);
  // The name must match in case too, must be present, and the entry must exist: three ways to get
  // nothing without an exception.
  EXPECT_FALSE(e.safeType(4));
  EXPECT_FALSE(e.safeType(5));
  EXPECT_FALSE(e.safeType(99));
}

TEST(DqtFromRef, BaseTypesBySizeAndEncoding) {
  using E = TypeEncoding;
  // Sizes come in bytes and in bits, to cover both sides of bitSize: 4 bytes and 32 bits are one
  // size. The rows without a size pin the defaults of 32 for integers, 8 for chars and 64 for
  // floats.
  const struct {
    const char* what;
    DebugEntry entry;
    tc::XType<TypeAnnotation> type;
  } cases[] = {
      {"signed byte 4", base(E::DW_ATE_signed, 4), tc::Signed{{32}, IntegerKind::IntegerLong, {}}},
      {"signed bit 16", base(E::DW_ATE_signed, {}, 16),
       tc::Signed{{16}, IntegerKind::IntegerShort, {}}},
      {"signed bit 64", base(E::DW_ATE_signed, {}, 64),
       tc::Signed{{64}, IntegerKind::IntegerLongLong, {}}},
      {"signed no size", base(E::DW_ATE_signed), tc::Signed{{32}, IntegerKind::IntegerLong, {}}},
      {"signed char", base(E::DW_ATE_signed_char), tc::Signed{{8}, IntegerKind::IntegerChar_S, {}}},
      {"unsigned char", base(E::DW_ATE_unsigned_char),
       tc::Unsigned{{8}, IntegerKind::IntegerChar_U, {}}},
      {"unsigned 64", base(E::DW_ATE_unsigned, 8),
       tc::Unsigned{{64}, IntegerKind::IntegerULongLong, {}}},
      {"unsigned 16", base(E::DW_ATE_unsigned, 2),
       tc::Unsigned{{16}, IntegerKind::IntegerUShort, {}}},
      {"unsigned no size", base(E::DW_ATE_unsigned),
       tc::Unsigned{{32}, IntegerKind::IntegerULong, {}}},
      {"float no size", base(E::DW_ATE_float),
       tc::Float{{64}, FloatKind::FloatingPointLongDouble, {}}},
      {"float byte 4", base(E::DW_ATE_float, 4),
       tc::Float{{32}, FloatKind::FloatingPointFloat, {}}},
      {"boolean", base(E::DW_ATE_boolean, 1), tc::Bool{}},
  };
  for (const auto& c : cases) {
    Entries e;
    e.add(1, c.entry);
    const DQT type = e.type(1);
    // Compares the part and leaves out the annotation, which would differ from the bare expected
    // type; the annotation has its own check below.
    EXPECT_TRUE(type.rawTypePart == c.type) << c.what << ": " << common::show(type);
    EXPECT_EQ(refNodeOf(type.rawAnnotation), 1) << c.what;
  }
  // The cases above have no names, so the recorded name is checked to reach the type here.
  Entries named;
  named.add(1, base(E::DW_ATE_signed, 2, {}, "short int"));
  EXPECT_EQ(partOf<tc::Signed>(named.type(1)).ownName, "short int");
}

TEST(DqtFromRef, BaseTypesOutsideTheModelFailWithTheirTexts) {
  using E = TypeEncoding;
  // 2 bytes appear as "16 bits" in the text, as the size is turned into bits before it is judged.
  const struct {
    DebugEntry entry;
    std::string text;
  } cases[] = {
      {base(E::DW_ATE_complex_float, 8), "unhandled type encoding DW_ATE_complex_float"},
      {base(E::DW_ATE_signed_fixed, 2), "unhandled type encoding DW_ATE_signed_fixed"},
      {base(E::DW_ATE_float, 2), "unsupported floating-point size: 16 bits"},
      {DIE_BaseType{}, "bad DWARF: base type without encoding"},
  };
  for (const auto& c : cases) {
    Entries e;
    // Also behind a pointer: the whole type converts at once.
    e.add(1, c.entry).add(2, pointer(1));
    EXPECT_EQ(e.failure(1), c.text);
    // The pointer fails with the text of its target: a failure deep in a type is neither replaced
    // by void nor reworded.
    EXPECT_EQ(e.failure(2), c.text);
  }
}

TEST(DqtFromRef, ModifierChainsGatherTheirQualifiersOnTheBaseType) {
  Entries e;
  // Node 1 (const) leads to 2 (volatile) and on to 3, so one level has to carry both qualifiers.
  e.add(1, modifier(Qualifier::Const, 2)).add(2, modifier(Qualifier::Volatile, 3)).add(3, signed32);
  const DQT type = e.type(1);
  EXPECT_TRUE(std::holds_alternative<tc::Signed>(type.rawTypePart));
  EXPECT_EQ(type.rawQualifiers, (tc::QualifierSet{Qualifier::Const, Qualifier::Volatile}));
  // The modifiers leave no level of their own; the annotation names the base type, node 3.
  EXPECT_EQ(refNodeOf(type.rawAnnotation), 3);
}

// The safe call gives nothing here, as for a pointer without a target.
TEST(DqtFromRef, AModifierWithoutTargetMakesNoType) {
  Entries e;
  e.add(1, modifier(Qualifier::Const, std::nullopt));
  EXPECT_FALSE(e.safeType(1));
}

TEST(DqtFromRef, SubroutineTypesFromTheirChildren) {
  DIE_SubroutineType<RefDIE> withReturn{};
  withReturn._subroutine_return_type = RefDIE{2};
  Entries e;
  // Nodes 10 to 12 hang below node 1 as children, while 2 and 3 are reached by reference. Node 20
  // has neither attributes nor children.
  e.add(1, withReturn)
      .add(2, signed32)
      .add(3, base(TypeEncoding::DW_ATE_signed_char))
      .add(10, parameter(2), 1)
      .add(11, parameter(3), 1)
      .add(12, DIE_UnspecifiedParameters{}, 1)
      .add(20, DIE_SubroutineType<RefDIE>{});
  const DQT fType = e.type(1);
  const auto& f = partOf<tc::FunType<TypeAnnotation>>(fType);
  ASSERT_EQ(f.parameters.size(), 2u);
  EXPECT_EQ(refNodeOf(f.parameters[0].rawAnnotation), 2);
  EXPECT_EQ(refNodeOf(f.parameters[1].rawAnnotation), 3);
  // The number is the count of children before the variadic marker, here nodes 10 and 11.
  EXPECT_EQ(f.isVariadic.unIsVariadic, 2);
  // No flag is recorded, so this follows from the parameters.
  EXPECT_TRUE(f.isPrototyped.unIsPrototyped);
  EXPECT_EQ(refNodeOf(f.result->rawAnnotation), 2);
  EXPECT_TRUE(f.attributes.empty());

  const DQT bareType = e.type(20);
  const auto& bare = partOf<tc::FunType<TypeAnnotation>>(bareType);
  EXPECT_TRUE(std::holds_alternative<tc::Void>(bare.result->rawTypePart));
  // The missing return type gives the debugger's own void, which has no entry behind it.
  EXPECT_TRUE(std::holds_alternative<expression::InternalQT>(bare.result->rawAnnotation));
  EXPECT_TRUE(bare.parameters.empty());
  // Without the marker the count is absent, which is not the same as 0.
  EXPECT_FALSE(bare.isVariadic.unIsVariadic);
  EXPECT_FALSE(bare.isPrototyped.unIsPrototyped);
}

// One parameter alone would make the function prototyped, so the recorded false must be the value
// that is used.
TEST(DqtFromRef, ThePrototypeFlagWinsOverTheParameters) {
  DIE_SubroutineType<RefDIE> unprototyped{};
  unprototyped._subroutine_prototyped = false;
  Entries e;
  e.add(1, unprototyped).add(2, signed32).add(10, parameter(2), 1);
  EXPECT_FALSE(partOf<tc::FunType<TypeAnnotation>>(e.type(1)).isPrototyped.unIsPrototyped);
}

TEST(DqtFromRef, ArraySizesCountElements) {
  // Traces the division: 10 / 2 gives 5, 10 / 3 rounds down to 3, and 80 bits are 10 bytes and
  // again give 5. An element of 4 bits rounds to 0 bytes and has to end as incomplete instead of
  // dividing by zero.
  const struct {
    const char* what;
    DebugEntry arrayEntry;
    DebugEntry element;
    tc::ArraySize size;
  } cases[] = {
      {"10 bytes of 2", array(2, 10), base(TypeEncoding::DW_ATE_signed, 2), tc::ArraySizeConst{5}},
      {"10 bytes of 3", array(2, 10), record(RecordKind::StructKind, "s", 3),
       tc::ArraySizeConst{3}},
      {"80 bits of 2", array(2, std::nullopt, 80), base(TypeEncoding::DW_ATE_signed, 2),
       tc::ArraySizeConst{5}},
      {"no size", array(2, std::nullopt), base(TypeEncoding::DW_ATE_signed, 2),
       tc::ArraySizeIncomplete{}},
      {"0-byte elements", array(2, 10), base(TypeEncoding::DW_ATE_signed, {}, 4),
       tc::ArraySizeIncomplete{}},
      {"element without size", array(2, 10), base(TypeEncoding::DW_ATE_signed),
       tc::ArraySizeIncomplete{}},
  };
  for (const auto& c : cases) {
    Entries e;
    e.add(1, c.arrayEntry).add(2, c.element);
    const DQT aType = e.type(1);
    const auto& a = partOf<tc::Array<TypeAnnotation>>(aType);
    EXPECT_TRUE(a.size == c.size) << c.what;
    EXPECT_EQ(a.modifier, tc::ArraySizeModifier::ArrayNormal);
    // The element is converted in the incomplete cases as well.
    EXPECT_EQ(refNodeOf(a.element->rawAnnotation), 2) << c.what;
  }
}

// The typedef and the modifier record no size, so the 4 bytes come from node 4 at the end of the
// chain, and 12 / 4 gives 3.
TEST(DqtFromRef, ArrayElementSizesFollowTypedefsAndModifiers) {
  Entries e;
  e.add(1, array(2, 12)).add(2, alias("t", 3)).add(3, modifier(Qualifier::Const, 4));
  e.add(4, base(TypeEncoding::DW_ATE_signed, 4));
  EXPECT_TRUE(partOf<tc::Array<TypeAnnotation>>(e.type(1)).size ==
              tc::ArraySize(tc::ArraySizeConst{3}));
}

// The size is asked for before the element is converted, so the text is the one from
// sizeProperties, though a function type by itself would convert.
TEST(DqtFromRef, AnElementWithoutSizesFailsAsTheSizeQuestionDoes) {
  Entries e;
  e.add(1, array(2, 12)).add(2, DIE_SubroutineType<RefDIE>{});
  EXPECT_EQ(e.failure(1), "sizeProperties does not handle: DW_TAG_subroutine_type");
}

TEST(DqtFromRef, RecordsCarryTheirTagOnly) {
  DIE_Member<RefDIE> next{};
  next._member_name = "next";
  next._member_type = RefDIE{3};
  Entries e;
  // A linked list: record 1 has a member of type 3, which points back to 1. Following the members
  // would go 1, 3, 1 and be taken for a cycle.
  e.add(1, record(RecordKind::StructKind, "struct node")).add(2, next, 1).add(3, pointer(1));
  const DQT node = e.type(1);
  EXPECT_EQ(partOf<tc::Struct>(node).tag.tagIdent.unTagIdent, 1);
  EXPECT_EQ(partOf<tc::Struct>(node).tag.tagName, "node");
  const DQT toNode = e.type(3);
  const auto& pointee = *partOf<tc::Pointer<TypeAnnotation>>(toNode).pointee;
  // Through the pointer the record has the same identity as when it is converted directly, namely
  // its node.
  EXPECT_EQ(std::get<tc::Struct>(pointee.rawTypePart).tag.tagIdent.unTagIdent, 1);

  e.add(4, record(RecordKind::UnionKind, "u")).add(5, record(RecordKind::ClassKind, "class"));
  EXPECT_EQ(partOf<tc::Union>(e.type(4)).tag.tagName, "u");
  EXPECT_EQ(partOf<tc::Class>(e.type(5)).tag.tagName, "class");
  // The same graph is converted again under the other language, which alone makes the bare "class"
  // anonymous.
  e.language = common::Language::CPP;
  EXPECT_EQ(partOf<tc::Class>(e.type(5)).tag.tagName, std::nullopt);
}

TEST(DqtFromRef, EnumerationsWithConstantsInOffsetOrderAndTheirUnderlyingType) {
  DIE_EnumerationType<RefDIE> colour{};
  colour._enum_type_name = "enum colour";
  colour._enum_type_type = RefDIE{2};
  Entries e;
  // The enumerators are added out of order and with a base type among them, to show that node
  // order decides and that other children are skipped.
  e.add(1, colour)
      .add(2, base(TypeEncoding::DW_ATE_unsigned, 1))
      .add(12, enumerator("BLUE", DW_Value_UInt{2}), 1)
      .add(10, enumerator("RED", DW_Value_Int{0}), 1)
      .add(11, signed32, 1)
      .add(13, enumerator("GREEN", DW_Value_Int{1}), 1)
      .add(20, DIE_EnumerationType<RefDIE>{});
  const DQT enType = e.type(1);
  const auto& en = partOf<tc::Enum<TypeAnnotation>>(enType);
  EXPECT_EQ(en.tag.tagIdent.unTagIdent, 1);
  EXPECT_EQ(en.tag.tagName, "colour");
  std::vector<std::string> names;
  for (const auto& c : en.constants)
    names.push_back(c.name);
  // Ordered by the nodes 10, 12 and 13, neither by insertion nor by the values 0, 2 and 1.
  EXPECT_EQ(names, (std::vector<std::string>{"RED", "BLUE", "GREEN"}));
  ASSERT_TRUE(en.underlying);
  EXPECT_EQ(refNodeOf((*en.underlying)->rawAnnotation), 2);
  // Node 20 records no underlying type, and none is made up for it.
  EXPECT_FALSE(partOf<tc::Enum<TypeAnnotation>>(e.type(20)).underlying);
}

// Node 2 has a good target but no name. The alias level stays in the type, unlike a modifier, with
// the target's own annotation beneath it.
TEST(DqtFromRef, TypedefsNeedANameAndATarget) {
  Entries e;
  e.add(1, alias("word", 3)).add(2, alias(std::nullopt, 3)).add(3, signed32);
  const DQT tType = e.type(1);
  const auto& t = partOf<tc::Typedef<TypeAnnotation>>(tType);
  EXPECT_EQ(t.name, "word");
  EXPECT_EQ(refNodeOf(t.aliased->rawAnnotation), 3);
  EXPECT_FALSE(e.safeType(2));
}

TEST(DqtFromRef, CyclesAndOverlongChainsAreBadDebugInformation) {
  const std::string cyclic = "bad DWARF: cyclic type reference";
  // The shortest cycle, a typedef of itself.
  Entries self;
  self.add(1, alias("t", 1));
  EXPECT_EQ(self.failure(1), cyclic);

  // A cycle through two kinds of entry, which must be found from either end.
  Entries mutual;
  mutual.add(1, pointer(2)).add(2, alias("p", 1));
  EXPECT_EQ(mutual.failure(1), cyclic);
  EXPECT_EQ(mutual.failure(2), cyclic);

  // Modifiers make no level of their own, so a cycle of them alone shows that entries are tracked
  // and not type levels.
  Entries loop;
  loop.add(1, modifier(Qualifier::Const, 2)).add(2, modifier(Qualifier::Volatile, 1));
  EXPECT_EQ(loop.failure(1), cyclic);

  Entries chain;
  // Nodes 1 to 2000 are modifiers and 2001 is the base type, so the starting node sets the length
  // of the chain.
  for (common::Node n = 1; n <= 2000; ++n)
    chain.add(n, modifier(Qualifier::Const, n + 1));
  chain.add(2001, signed32);
  // From node 1 the limit is met at node 1002, where 1001 entries are open. The check after this
  // starts at 1001: its last entry, 2001, finds 1000 open and is still let in.
  EXPECT_EQ(chain.failure(1), cyclic);
  // A chain of a thousand references is still a type.
  EXPECT_EQ(chain.failure(1001), std::nullopt);
}

TEST(DqtFromRef, TypesSharedWithinATypeConvertOnce) {
  // Each function type takes two parameters of the next one: without
  // sharing, 2^60 conversions.
  Entries e;
  // Level n has a pointer at 10n, its function type at 10n + 1 and two parameters, both of the
  // type at 10(n + 1). The path is two entries per level, about 120 in all, well under the length
  // limit.
  for (common::Node n = 1; n <= 60; ++n) {
    e.add(n * 10, pointer(n * 10 + 1));
    e.add(n * 10 + 1, DIE_SubroutineType<RefDIE>{});
    e.add(n * 10 + 2, parameter((n + 1) * 10), n * 10 + 1);
    e.add(n * 10 + 3, parameter((n + 1) * 10), n * 10 + 1);
  }
  // Ends the chain: the parameters of level 60 refer to node 610.
  e.add(610, signed32);
  EXPECT_TRUE(std::holds_alternative<tc::Pointer<TypeAnnotation>>(e.type(10).rawTypePart));
}

// Fails alike whether the missing node is reached through a pointer or asked for directly, in
// contrast to safeType, which gives nothing for a missing node at the top.
TEST(DqtFromRef, AReferenceToNoEntry) {
  Entries e;
  e.add(1, pointer(7));
  EXPECT_EQ(e.failure(1), "bad DWARF: cannot lookup reference");
  EXPECT_EQ(e.failure(7), "bad DWARF: cannot lookup reference");
}

TEST(SafeLookupDIE, ReportsEachFixedLineOncePerRun) {
  // The flags belong to the whole process, so a lookup in an earlier test may have used up a line.
  // The reset at the end does the same for the tests that follow.
  onceReports().reset();
  Entries e;
  e.add(1, signed32);
  EXPECT_EQ(safeLookupDIE(&e.graph, RefDIE{1}), signed32);
  // Two different missing nodes still give one line, because the flag belongs to the message and
  // not to the reference.
  EXPECT_EQ(stderrOf([&] {
              EXPECT_TRUE(std::holds_alternative<DIE_NoDIE>(safeLookupDIE(&e.graph, RefDIE{5})));
              EXPECT_TRUE(std::holds_alternative<DIE_NoDIE>(safeLookupDIE(&e.graph, RefDIE{6})));
            }),
            "bad DWARF: cannot lookup reference\n");
  // The other message has its own flag and so is written although the first one is used up.
  EXPECT_EQ(stderrOf([&] {
              const DIEGraph* none = nullptr;
              EXPECT_TRUE(std::holds_alternative<DIE_NoDIE>(safeLookupDIE(none, RefDIE{1})));
              EXPECT_TRUE(std::holds_alternative<DIE_NoDIE>(safeLookupDIE(none, RefDIE{1})));
            }),
            "no debug information loaded\n");
  onceReports().reset();
}

// ---------------------------------------------------------------------------
// Record layouts

const expression::TypeSystem types{
    expression::voidType(), DQT({{}, tc::Signed{{16}, IntegerKind::IntegerInt, {}}, {}}),
    expression::voidType(), expression::voidType(),
    expression::voidType(), expression::voidType(),
    expression::voidType(), expression::voidType(),
    expression::voidType()};

// The location is in bytes from the start of the record; bytes and bits are the sizes that
// together decide on a bit field. What is left out stays unrecorded.
DebugEntry member(std::optional<std::string> name, std::optional<common::Node> type,
                  std::optional<std::uint64_t> location = {},
                  std::optional<std::uint64_t> bytes = {}, std::optional<std::int64_t> bits = {},
                  std::optional<std::uint64_t> bitOffset = {}) {
  DIE_Member<RefDIE> m{};
  m._member_name = std::move(name);
  if (type)
    m._member_type = RefDIE{*type};
  m._member_data_member_location = location;
  m._member_byte_size = bytes;
  m._member_bit_size = bits;
  m._member_data_bit_offset = bitOffset;
  return m;
}

std::optional<tc::RecordLayout<DQT>> layoutOf(const Entries& e, const DQT& type) {
  return types_detail::recordLayout(types, e.graph, e.language, type);
}

// For offsets that are plain constants, as memberDesc makes them.
std::int64_t constant(const translator::expr::Expr& e) {
  return e.get<translator::expr::Value>()->value;
}

TEST(RecordLayout, OnlyRecordsOfTheEntryGraphHaveLayouts) {
  Entries e;
  e.add(1, record(RecordKind::StructKind, "s", 2))
      .add(2, member("a", 4), 1)
      .add(3, alias("s_t", 1))
      .add(4, signed32)
      .add(5, DIE_EnumerationType<RefDIE>{});
  // The typedef has no members itself; the layout is found through the annotation of the record
  // beneath it.
  const auto throughTypedef = layoutOf(e, e.type(3));
  ASSERT_TRUE(throughTypedef);
  EXPECT_EQ(throughTypedef->topLayout.fdrMap.at(0).fieldDefinition.fieldName, "a");
  // Three types without a layout: a void the debugger made, which has no entry, an enumeration,
  // which has a tag but is no record, and a plain integer.
  EXPECT_FALSE(layoutOf(e, expression::voidType()));
  EXPECT_FALSE(layoutOf(e, e.type(5)));
  EXPECT_FALSE(layoutOf(e, e.type(4)));
  // A struct by its C type, but its annotation names node 9, which the graph does not have. The
  // reference decides, not the entry carried next to it.
  EXPECT_FALSE(layoutOf(e, DQT({{}, tc::Struct{}, expression::HasDIE{RefDIE{9}, signed32}})));
}

TEST(RecordLayout, ARecordWithoutMembers) {
  // The sizes come from bytes, from nothing and from bits: 6 stays 6, a missing size gives 0, and
  // 24 bits give 3 bytes.
  const struct {
    DebugEntry entry;
    std::uint64_t size;
  } cases[] = {
      {record(RecordKind::StructKind, "s", 6), 6},
      {record(RecordKind::UnionKind, "u"), 0},
      {record(RecordKind::StructKind, "b", std::nullopt, 24), 3},
  };
  for (const auto& c : cases) {
    Entries e;
    e.add(1, c.entry);
    const auto layout = layoutOf(e, e.type(1));
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->topLayout.fdrMap.empty());
    EXPECT_EQ(layout->recordSize.unStorageSize, c.size);
    // With no first member to take the type from, the int of `types` stands in.
    EXPECT_TRUE(layout->relevantField == types.int_);
  }
}

TEST(RecordLayout, MembersInOrderWithOffsetsTypesAndBitFields) {
  Entries e;
  // Node 3 is a record nested among the members and must take no index. Nodes 4 to 7 vary the two
  // sizes: 4 bytes with 3 bits, 4 bytes with 32 bits, 3 bits alone, and 4 bytes with 3 bits under
  // a name.
  e.add(1, record(RecordKind::StructKind, "s", 8))
      .add(2, member("a", 20, 0), 1)
      .add(3, record(RecordKind::StructKind, "inner"), 1)
      .add(4, member(std::nullopt, 20, 2, 4, 3, 5), 1)
      .add(5, member("c", std::nullopt, std::nullopt, 4, 32), 1)
      .add(6, member("d", 20, 6, std::nullopt, 3), 1)
      .add(7, member("e", 20, 6, 4, 3), 1)
      .add(20, signed32);
  const auto layout = layoutOf(e, e.type(1));
  ASSERT_TRUE(layout);
  const auto& members = layout->topLayout.fdrMap;
  ASSERT_EQ(members.size(), 5u);
  const auto& a = members.at(0);
  EXPECT_EQ(a.fieldDefinition.fieldName, "a");
  EXPECT_EQ(a.fieldDefinition.fieldIndex, 0);
  EXPECT_EQ(refNodeOf(a.fieldDefinition.fieldType.rawAnnotation), 20);
  EXPECT_FALSE(a.fieldDefinition.fieldBitfield);
  EXPECT_FALSE(a.fieldRecord);

  // Index 1 belongs to node 4, which shows that the nested record at node 3 was skipped without
  // leaving a gap.
  const auto& unnamed = members.at(1);
  EXPECT_EQ(unnamed.fieldDefinition.fieldName, "<anonymous>");
  EXPECT_EQ(unnamed.fieldDefinition.fieldIndex, 1);
  EXPECT_EQ(constant(unnamed.fieldOffset), 2);
  EXPECT_EQ(constant(unnamed.bitfieldOffset), 5);
  // 4 * 8 is 32 and differs from 3, so this is a bit field; the flag is true because the member
  // has no name.
  EXPECT_EQ(unnamed.fieldDefinition.fieldBitfield, (tc::BitField{{3}, true}));

  const auto& c = members.at(2);
  EXPECT_EQ(constant(c.fieldOffset), 0);
  EXPECT_EQ(constant(c.bitfieldOffset), 0);
  // Node 5 records no type. The int of `types` has 16 bits, so it cannot be confused with the
  // 32-bit entry at node 20.
  EXPECT_TRUE(c.fieldDefinition.fieldType == types.int_);
  // 4 * 8 equals the 32 bits recorded, so the member is an ordinary one.
  EXPECT_FALSE(c.fieldDefinition.fieldBitfield);
  // Bits without a byte size are not enough to make a bit field.
  EXPECT_FALSE(members.at(3).fieldDefinition.fieldBitfield);
  EXPECT_EQ(members.at(4).fieldDefinition.fieldBitfield, (tc::BitField{{3}, false}));

  EXPECT_EQ(layout->recordSize.unStorageSize, 8u);
  // The type of the first member, index 0.
  EXPECT_EQ(refNodeOf(layout->relevantField.rawAnnotation), 20);
}

// The record itself converts, since its members are not looked at; the missing node 9 comes up
// when the layout converts the member's type.
TEST(RecordLayout, MemberTypesFailAsTheirConversion) {
  Entries e;
  e.add(1, record(RecordKind::StructKind, "s")).add(2, member("a", 9), 1);
  EXPECT_THROW(layoutOf(e, e.type(1)), BadDebugInfo);
}

// ---------------------------------------------------------------------------
// The type map

// The entries filed by tag in an index, as the loader files them.
struct IndexedEntries {
  // Shared because the types in the map convert when read and keep the graph alive until then.
  std::shared_ptr<DIEGraph> graph = std::make_shared<DIEGraph>();
  TagIndex index;

  IndexedEntries& add(common::Node node, DebugEntry entry) {
    // The index takes a copy first; the line after moves the entry away, so the two must not
    // change places.
    index[dieTag(entry).code()].emplace(node, entry);
    graph->insertNode(node, std::move(entry));
    return *this;
  }
  std::shared_ptr<const TypeMap> map() const {
    // Selects all the tags present except members, so that a test can show a named entry left out
    // because of its tag.
    std::set<std::int64_t> tags;
    for (const auto& [tag, entries] : index)
      if (tag != DW_Tag(DW_Tag::DW_TAG_member).code())
        tags.insert(tag);
    return newTypeMap(graph, common::Language::C, index, tags);
  }
};

DebugEntry namedVariable(std::string name) {
  DIE_Variable<RefDIE> v{};
  v._variable_name = std::move(name);
  return v;
}

TEST(TypeMap, NamedEntriesOfTheTagsOnly) {
  IndexedEntries e;
  // Each entry fails one condition: the member has a name but its tag is not selected, and the
  // struct's tag is selected but it has no name.
  e.add(1, member("x", std::nullopt)).add(2, record(RecordKind::StructKind, std::nullopt));
  EXPECT_TRUE(e.map()->empty());
}

TEST(TypeMap, TheHigherTagCodeWinsAndWithinATagTheHigherOffset) {
  IndexedEntries e;
  // "point" is both a typedef (tag code 0x16) and a struct (0x13), and "word" is two typedefs with
  // different targets.
  e.add(1, signed32)
      .add(2, alias("point", 1))
      .add(3, record(RecordKind::StructKind, "point"))
      .add(4, alias("word", 1))
      .add(5, alias("word", 6))
      .add(6, base(TypeEncoding::DW_ATE_unsigned, 2));
  const auto map = e.map();
  // The typedef at node 2 wins over the struct at node 3, so the tag code is compared before the
  // offset.
  EXPECT_EQ(refNodeOf(map->at("point").type().rawAnnotation), 2);
  const auto& word = partOf<tc::Typedef<TypeAnnotation>>(map->at("word").type());
  // The alias at node 5 replaced the one at node 4, as its target 6 shows.
  EXPECT_EQ(refNodeOf(word.aliased->rawAnnotation), 6);
  EXPECT_EQ(refNodeOf(map->at("int").type().rawAnnotation), 1);
}

TEST(TypeMap, AnEntryWithoutTypeReadsAsVoidWithItsLineAtTheFirstReadOnly) {
  DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "t.s";
  IndexedEntries e;
  // The variable "point" (tag code 0x34) outranks the typedef of that name (0x16), though a
  // variable makes no type.
  e.add(1, alias("point", 3)).add(2, namedVariable("point")).add(3, signed32).add(4, unit);
  std::shared_ptr<const TypeMap> map;
  // Building the map writes nothing, which shows that no entry is converted yet.
  EXPECT_EQ(stderrOf([&] { map = e.map(); }), "");
  const auto read = [&](const std::string& name) {
    const DQT& type = map->at(name).type();
    EXPECT_TRUE(std::holds_alternative<tc::Void>(type.rawTypePart)) << name;
  };
  EXPECT_EQ(stderrOf([&] { read("point"); }), "unexpected DWARF DIE type: DW_TAG_variable\n");
  // The second read returns the stored void and so writes no further line.
  EXPECT_EQ(stderrOf([&] { read("point"); }), "");
  EXPECT_EQ(stderrOf([&] { read("t.s"); }), "unexpected DWARF DIE type: DW_TAG_compile_unit\n");
}

// Two reads, because the first failure must leave neither a stored type nor a spent once flag
// behind.
TEST(TypeMap, AFailedConversionIsRaisedAgainOnEveryRead) {
  IndexedEntries e;
  e.add(1, base(TypeEncoding::DW_ATE_complex_float, 8, {}, "complex"));
  const auto map = e.map();
  for (int read = 0; read < 2; ++read)
    EXPECT_THROW(map->at("complex").type(), BadDebugInfo);
}

// ---------------------------------------------------------------------------
// A program's entries through the section writer and the loader

using TestReloc = std::pair<std::uint64_t, translator::RelSymbol>;
using State = PutState<TestReloc, file::elf::SectionRecord>;

// Runs a writer action for little-endian output with 4-byte addresses or offsets. A relocation is
// reduced to its offset and target, and the symbol table is passed through unchanged.
struct Runner {
  template <typename F> auto operator()(const file::elf::SectionRecord& record, F&& action) const {
    return runPS<TestReloc, file::elf::SectionRecord>(
        translator::clang::Endian::LittleEndian, common::StorageSize{4},
        [](std::uint64_t offset, const translator::RelSymbol& target,
           const file::elf::ExtensionSymTab& table) {
          return std::pair<file::elf::ExtensionSymTab, TestReloc>{table, {offset, target}};
        },
        record, std::forward<F>(action));
  }
};

constexpr common::Node unitNode = 1;

TEST(DqtFromRef, TheTypesOfALoadedProgram) {
  DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "t.c";
  unit._cu_language = languageDwarf(common::Language::C);
  DIEGraph tree;
  tree.insertNode(unitNode, unit);
  // Adds an entry directly below the compile unit.
  const auto child = [&](common::Node n, DebugEntry entry) {
    tree.insertNode(n, std::move(entry));
    tree.insertEdge(unitNode, n, EdgeKind::Child);
  };
  // The program is a pointer (4) to a const (3) int (2), which covers a base type, a modifier and
  // a pointer in one conversion.
  child(2, base(TypeEncoding::DW_ATE_signed, 4, {}, "int"));
  child(3, modifier(Qualifier::Const, 2));
  child(4, pointer(3));

  auto config = translator::assembler::testing::configFor(
      translator::assembler::testing::nutRecord(translator::target::nut::CPU::Nut),
      translator::clang::Endian::LittleEndian);
  const auto written =
      writeDebugInfo<State>(config, Runner{}, std::pair{tree, unitNode},
                            standardEncoders<State>(false), file::elf::emptySectionRecord);
  // Uses the section record that writing the entries left behind, so it has to run after
  // writeDebugInfo.
  const auto abbrev = writeDebugAbbrev(Runner{}, written.sectionRecord);
  DebugSections sections;
  const auto section = [&](std::string name, common::Bytes bytes) {
    file::elf::NamedSectionHeader header{};
    header.sh_name = name;
    header.sh_data = std::move(bytes);
    sections[name].push_back(header);
  };
  section(".debug_info", written.finisher(written.bytes));
  section(".debug_abbrev", abbrev.first);
  const auto code = [](std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; };
  // Returns the table of source files as it came, since file names play no part here.
  const info::AddSourceFile keepFiles = [](const EnvironmentDirectories&, bool, const std::string&,
                                           const info::SourceFiles& files, const std::string&,
                                           const std::string&) { return files; };
  const auto loaded = createDebugInfo<translator::target::nut::Reg>(
      registerOfOrdinal<translator::target::nut::Reg>, config, "P", sections, code, {}, {},
      keepFiles, EnvironmentDirectories{{}, "/cwd", "/home"});
  ASSERT_TRUE(loaded) << loaded.error().front();
  // The pointer is found by its tag; the test does not assume that it still has node 4 after
  // loading.
  const auto& pointers = (*loaded)->_entries->at(DW_Tag(DW_Tag::DW_TAG_pointer_type).code());
  ASSERT_EQ(pointers.size(), 1u);
  const DQT type = dqtFromRef(**loaded, RefDIE{pointers.begin()->first});
  const auto& pointee = *partOf<tc::Pointer<TypeAnnotation>>(type).pointee;
  // 4 bytes come back as 32 bits with the kind IntegerLong, and the recorded name "int" is kept
  // beside it.
  EXPECT_TRUE(pointee.rawTypePart ==
              tc::XType<TypeAnnotation>(tc::Signed{{32}, IntegerKind::IntegerLong, "int"}));
  EXPECT_EQ(pointee.rawQualifiers, tc::QualifierSet{Qualifier::Const});
  // The const modifier was folded into the qualifiers, so the annotation holds the base type's
  // entry.
  EXPECT_TRUE(std::holds_alternative<DIE_BaseType>(expression::die(pointee.rawAnnotation)));
}

} // namespace
} // namespace vornale::debugger::kernel::debug_info_types_test
