/*
 * Builds target configurations from small memory lists and checks the values and functions they
 * hold. The tests either read the shared constant nearFar or change fields of a fresh Inputs and
 * pass it to build, so no test affects another. Expected failures are compared by their full text,
 * which also shows which helper raised them. Several tests build a configuration with an unusable
 * default or width and then check that only the values depending on it fail.
 */
#include "translator/compiler/target_type_config.hpp"

#include "object/nut/options.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {
namespace target_type_config_test {

using clang::IntegerKind;
using common::BitSize;
using common::options::Qualifier;
using type_test::alias;
using type_test::expectInternalError;
using type_test::intType;
using type_test::plain;
using type_test::pointerTo;

using Config = TargetTypeConfig<NoAnnotation>;
using Memories = std::vector<Memory<NoAnnotation>>;
using translator::target::nut::NutOptions;

// The pointer size serves for both size arguments, and the segment size is the same for each
// memory. Two memories made here therefore match as data and code exactly when their pointer sizes
// and index types agree. An index width of 0 gives the index type void, 8 gives signed char, 16
// short and 32 long.
Memory<NoAnnotation> mem(Qualifier qualifier, std::int64_t pointerSize, std::int64_t indexWidth) {
  return memory<NoAnnotation>(qualifier, BitSize{pointerSize}, BitSize{pointerSize}, indexWidth,
                              segmentSize4G);
}

// The order of the lists matters, because useFirstMemory makes the front entry the default. Far
// stands first although Near has the lower key, so a default wrongly taken from the sorted table
// would show up. The choice of the pointer memory is no field here: build passes useFirstMemory
// for it, so it follows the default data memory.
struct Inputs {
  Memories data{mem(Qualifier::Far, 32, 32), mem(Qualifier::Near, 16, 16)};
  Memories functions{mem(Qualifier::PlainFunction, 32, 0), mem(Qualifier::NearFunction, 16, 8)};
  TypeConfiguration sizes = typeConfig32;
  BitSize sizeWidth{32};
  QualifierSet blocked;
  QualifierSet hidden;
  MemoryChoice<translator::target::nut::CPU> defaultMemoryChoice = useFirstMemory;
  MemoryChoice<translator::target::nut::CPU> defaultFunctionChoice = useFirstMemory;
};

// The width callback holds a reference to the inputs, which is sound because newTargetTypeConfig
// calls it during construction and does not store it. That also lets callers pass a temporary.
Config build(const Inputs& in) {
  const NutOptions options;
  return newTargetTypeConfig<NoAnnotation, translator::target::nut::CPU>(
      in.sizes, in.data, in.functions, in.defaultMemoryChoice, in.defaultFunctionChoice,
      useFirstMemory, in.blocked, in.hidden, BitSize{8},
      [&](const NutOptions&) { return in.sizeWidth; }, options,
      [](Qualifier, Qualifier) { return false; }, NoAnnotation{});
}

// Far (32-bit pointers, index long) is the first and so the default data
// memory; Near has 16-bit pointers indexed by short.
const Config nearFar = build({});

QualType qualifiedInt(QualifierSet qualifiers) { return plain(type_test::intPart, qualifiers); }

// The qualifiers go on the function type itself, where funQualifierKey looks for them, and not on
// its int result.
QualType funType(QualifierSet qualifiers) {
  return plain(FunType<NoAnnotation>{intType, {}, IsPrototyped{true}, IsVariadic{}, {}},
               qualifiers);
}

// `Near` on the typedef layer, `Far` on the outer level.
const QualType nearTypedefFar = alias("nearint", qualifiedInt({Qualifier::Near}), {Qualifier::Far});

std::string indexText(const Config& config, const QualType& pointer) {
  return common::show(config.indexType(pointer));
}

// The three memory keys agree here only because the default memory and the default pointer memory
// are both Far. They reach it by different routes, which separate once the default names no
// memory.
TEST(TargetTypeConfigKeys, AnUnqualifiedTypeTakesTheDefaults) {
  EXPECT_EQ(nearFar.explicitMemoryQualifierKey(intType), std::nullopt);
  EXPECT_EQ(nearFar.memoryQualifierKey(intType), Qualifier::Far);
  EXPECT_EQ(nearFar.memoryQualifierStorageKey(intType), Qualifier::Far);
  EXPECT_EQ(nearFar.qualifierKey(intType), Qualifier::Far);
  EXPECT_EQ(nearFar.funQualifierKey(funType({})), Qualifier::PlainFunction);
}

TEST(TargetTypeConfigKeys, AMemoryOnATypedefLayerCounts) {
  const QualType nearAlias = alias("nearint", qualifiedInt({Qualifier::Near}));
  EXPECT_EQ(nearFar.explicitMemoryQualifierKey(nearAlias), Qualifier::Near);
  EXPECT_EQ(nearFar.memoryQualifierKey(nearAlias), Qualifier::Near);
  EXPECT_EQ(nearFar.qualifierKey(nearAlias), Qualifier::Near);
  // Const is a qualifier but names no memory, so the intersection with the accepted qualifiers is
  // empty and the key is absent.
  EXPECT_EQ(nearFar.explicitMemoryQualifierKey(qualifiedInt({Qualifier::Const})), std::nullopt);
}

// The typedef layer says Near and the outer level Far, and neither overrides the other: qualifiers
// are gathered over the layers, so both are found and the lookup fails.
TEST(TargetTypeConfigKeys, TwoMemoriesAtOneLevelFail) {
  const std::string notAccepted =
      "internal error: multiple memory qualifiers not accepted: [Near,Far]";
  expectInternalError([] { nearFar.explicitMemoryQualifierKey(nearTypedefFar); }, notAccepted);
  expectInternalError([] { nearFar.memoryQualifierKey(nearTypedefFar); }, notAccepted);
  expectInternalError([] { nearFar.memoryQualifierStorageKey(nearTypedefFar); }, notAccepted);
  // The pointer itself carries no memory qualifier; the failure comes from its pointee, which is
  // passed on to memoryQualifierKey.
  expectInternalError([] { nearFar.pointerTypeQualifierKey(pointerTo(nearTypedefFar)); },
                      notAccepted);
  // This key goes through pointerQualifier and not explicitMemoryQualifier, hence the different
  // wording and the keyword spellings.
  expectInternalError([] { nearFar.qualifierKey(nearTypedefFar); },
                      "internal error: multiple memory qualifiers: __near and __far");
}

TEST(TargetTypeConfigKeys, FunQualifierKeyLooksThroughPointersToTheFunction) {
  const QualType far = funType({Qualifier::FarFunction});
  // Each pointer level is one recursive step, so two levels lead to the function type and its
  // FarFunction. No table is consulted, which is why the key is returned although nearFar has no
  // FarFunction memory.
  EXPECT_EQ(nearFar.funQualifierKey(pointerTo(pointerTo(far))), Qualifier::FarFunction);
  EXPECT_EQ(nearFar.funQualifierKey(alias("farfun", far)), Qualifier::FarFunction);
  // PlainFunction is no function qualifier that a type can name.
  EXPECT_EQ(nearFar.funQualifierKey(funType({Qualifier::PlainFunction})), Qualifier::PlainFunction);
  // The error is raised in the innermost call and so names the pointee, int, and not the pointer
  // that was passed in.
  expectInternalError([] { nearFar.funQualifierKey(pointerTo(intType)); },
                      "internal error: expecting function type: int");
  // The text shows the type as it was before desugaring, so the typedef name appears and not int.
  expectInternalError([] { nearFar.funQualifierKey(pointerTo(alias("myint", intType))); },
                      "internal error: expecting function type: myint");
  expectInternalError(
      [] {
        nearFar.funQualifierKey(funType({Qualifier::NearFunction, Qualifier::FarFunction}));
      },
      "internal error: multiple memory qualifiers: __nearfunc and __farfunc");
}

// A function pointee is resolved by funQualifierKey and any other pointee by memoryQualifierKey,
// so the unqualified cases fall back to PlainFunction and Far respectively. A type that is no
// pointer gives an absent key and no error, and a typedef of a pointer counts as a pointer.
TEST(TargetTypeConfigKeys, PointerTypeQualifierKeyOfThePointee) {
  struct Case {
    QualType type;
    std::optional<Qualifier> key;
  };
  const Case cases[] = {
      {intType, std::nullopt},
      {pointerTo(funType({Qualifier::NearFunction})), Qualifier::NearFunction},
      {pointerTo(funType({})), Qualifier::PlainFunction},
      {pointerTo(qualifiedInt({Qualifier::Near})), Qualifier::Near},
      {pointerTo(intType), Qualifier::Far},
      {alias("intptr", pointerTo(qualifiedInt({Qualifier::Near}))), Qualifier::Near},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nearFar.pointerTypeQualifierKey(c.type), c.key) << common::show(c.type);
}

// Qualifiers are looked up in the table of data and function memories together. That is why a
// pointer to a NearFunction function gets signed char, from the 8-bit index width of that function
// memory.
TEST(TargetTypeConfigIndexTypes, ThePointeeMemoryElseTheDefault) {
  struct Case {
    QualType pointer;
    std::string indexType;
  };
  const Case cases[] = {
      {pointerTo(qualifiedInt({Qualifier::Near})), "short"},
      {pointerTo(qualifiedInt({Qualifier::Far})), "long"},
      {pointerTo(intType), "long"},
      {pointerTo(alias("nearint", qualifiedInt({Qualifier::Near}))), "short"},
      {pointerTo(funType({Qualifier::NearFunction})), "signed char"},
      {alias("p", pointerTo(qualifiedInt({Qualifier::Near}))), "short"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(indexText(nearFar, c.pointer), c.indexType) << common::show(c.pointer);
  // The two index functions differ only in their fallback. An unqualified pointee takes the index
  // type of PlainFunction here, which is void for width 0, while a pointee that names Near still
  // gets short.
  EXPECT_EQ(common::show(nearFar.indexTypeFunction(pointerTo(intType))), "void");
  EXPECT_EQ(common::show(nearFar.indexTypeFunction(pointerTo(qualifiedInt({Qualifier::Near})))),
            "short");
}

TEST(TargetTypeConfigIndexTypes, NonPointersAndTwoMemoriesFail) {
  // An array is not treated as a pointer to its element, so it fails just as a plain int does.
  const QualType array = type_test::arrayOf(ArraySizeConst{3}, intType);
  expectInternalError([&] { nearFar.indexType(array); },
                      "internal error: cannot find index type for: int[3]");
  expectInternalError([&] { nearFar.indexTypeFunction(intType); },
                      "internal error: cannot find index type for: int");
  // Here indexTypeOf does its own count of the memories found in the table, so the message is
  // shorter than that of the qualifier keys and lists nothing.
  expectInternalError([] { nearFar.indexType(pointerTo(nearTypedefFar)); },
                      "internal error: multiple memory qualifiers");
}

// The width of int decides the kind at equal widths: 16 bits are unsigned int where int has 16
// bits, but unsigned short where it has 32.
TEST(TargetTypeConfigBuiltins, SizeTAndPtrdiffTKindsByWidth) {
  struct Case {
    std::int64_t width;
    TypeConfiguration sizes;
    IntegerKind unsignedKind;
    IntegerKind signedKind;
  };
  const Case cases[] = {
      {16, typeConfig16, IntegerKind::IntegerUInt, IntegerKind::IntegerInt},
      {16, typeConfig32, IntegerKind::IntegerUShort, IntegerKind::IntegerShort},
      {32, typeConfig16, IntegerKind::IntegerULong, IntegerKind::IntegerLong},
      {32, typeConfig32, IntegerKind::IntegerUInt, IntegerKind::IntegerInt},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.sizes = c.sizes;
    in.sizeWidth = BitSize{c.width};
    const Config config = build(in);
    const auto& sizeT = std::get<Unsigned>(config.size_t_.get().rawTypePart);
    EXPECT_EQ(sizeT.size, BitSize{c.width});
    EXPECT_EQ(sizeT.kind, c.unsignedKind) << c.width;
    // The part carries its own name, so the type prints as size_t whatever kind lies beneath it.
    EXPECT_EQ(common::show(config.size_t_.get()), "size_t");
    const auto& ptrdiffT = std::get<Signed>(config.ptrdiff_t_.get().rawTypePart);
    EXPECT_EQ(ptrdiffT.size, BitSize{c.width});
    EXPECT_EQ(ptrdiffT.kind, c.signedKind) << c.width;
    EXPECT_EQ(common::show(config.ptrdiff_t_.get()), "ptrdiff_t");
  }
}

// No kind has 24 bits, yet build succeeds: the two types store the failure and raise it when read.
// The remaining checks show that int, the memory table and the pointer size are unaffected.
TEST(TargetTypeConfigBuiltins, AnUnsupportedSizeTWidthFailsOnlyThoseTypes) {
  Inputs in;
  in.sizeWidth = BitSize{24};
  const Config config = build(in);
  expectInternalError([&] { config.size_t_.get(); },
                      "internal error: size_t: no integer kind for a width of 24 bits");
  expectInternalError([&] { config.ptrdiff_t_.get(); },
                      "internal error: ptrdiff_t: no integer kind for a width of 24 bits");
  EXPECT_EQ(std::get<Signed>(config.int_).kind, IntegerKind::IntegerInt);
  EXPECT_EQ(config.memories.size(), 2u);
  EXPECT_EQ(config.defaultPointerSize.get(), BitSize{32});
}

// The largest pointer size is rounded up to 8, 16, 32, 64 or 128 bits, so 24 becomes 32 and 65
// becomes 128. From 16 to 64 bits the kind is int if int has that width; otherwise it is short,
// long or long long.
TEST(TargetTypeConfigBuiltins, IntptrTFitsTheLargestPointerOfEveryMemory) {
  struct Case {
    Memories data;
    Memories functions;
    TypeConfiguration sizes;
    std::int64_t size;
    IntegerKind kind;
  };
  // Each data memory made here is Near, so a list of two holds a replaced one. With sizes 32 and 8
  // the table keeps only the 8-bit entry, but the largest size is taken from the list and stays
  // 32.
  const auto data = [](std::int64_t pointerSize) { return mem(Qualifier::Near, pointerSize, 0); };
  const Memories code16{mem(Qualifier::PlainFunction, 16, 0)};
  const Case cases[] = {
      {{data(16), mem(Qualifier::Far, 24, 0)}, code16, typeConfig32, 32, IntegerKind::IntegerInt},
      {{data(16), mem(Qualifier::Far, 24, 0)}, code16, typeConfig16, 32, IntegerKind::IntegerLong},
      {{data(8)},
       {mem(Qualifier::PlainFunction, 8, 0)},
       typeConfig32,
       8,
       IntegerKind::IntegerSChar},
      {{data(65)}, code16, typeConfig32, 128, IntegerKind::IntegerInt128},
      {{data(16)}, code16, typeConfig16, 16, IntegerKind::IntegerInt},
      {{data(16)}, code16, typeConfig32, 16, IntegerKind::IntegerShort},
      {{data(64)}, code16, typeConfig32, 64, IntegerKind::IntegerLongLong},
      // The function memories count, and so does a replaced data memory.
      {{data(8)},
       {mem(Qualifier::PlainFunction, 32, 0)},
       typeConfig32,
       32,
       IntegerKind::IntegerInt},
      {{data(32), data(8)},
       {mem(Qualifier::PlainFunction, 8, 0)},
       typeConfig32,
       32,
       IntegerKind::IntegerInt},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.data = c.data;
    in.functions = c.functions;
    in.sizes = c.sizes;
    const Config config = build(in);
    const auto& intptr = std::get<Signed>(config.intptr_t_.rawTypePart);
    EXPECT_EQ(intptr.size, BitSize{c.size});
    EXPECT_EQ(intptr.kind, c.kind) << c.size;
    EXPECT_EQ(common::show(config.intptr_t_), "intptr_t");
  }
}

TEST(TargetTypeConfigTables, ALaterDataMemoryReplacesAnEarlierOne) {
  Inputs in;
  // Far is listed twice, and the second entry differs in pointer size and index width, so each
  // value below tells which of the two it came from.
  in.data = {mem(Qualifier::Far, 32, 32), mem(Qualifier::Near, 16, 16), mem(Qualifier::Far, 24, 8)};
  const Config config = build(in);
  ASSERT_EQ(config.memories.size(), 2u);
  EXPECT_EQ(config.memories.at(Qualifier::Far).memPointerSize, BitSize{24});
  // The default comes from the first memory, not from the table's first key.
  EXPECT_EQ(config.defaultMemory, Qualifier::Far);
  EXPECT_EQ(config.defaultPointerMemory.get(), Qualifier::Far);
  // The default qualifier is taken from the list but its memory from the table, so the later Far
  // decides: 24-bit pointers, and signed char from index width 8.
  EXPECT_EQ(config.defaultPointerSize.get(), BitSize{24});
  EXPECT_EQ(indexText(config, pointerTo(intType)), "signed char");
}

// The combined table starts as a copy of the data memories, and inserting the function memories
// does not overwrite an existing key. Near thus stays at 16 bits there, while the function table
// keeps its own 24-bit entry.
TEST(TargetTypeConfigTables, AQualifierOfBothKindsKeepsTheDataMemory) {
  Inputs in;
  in.data = {mem(Qualifier::Near, 16, 16)};
  in.functions = {mem(Qualifier::Near, 24, 0), mem(Qualifier::FarFunction, 32, 0)};
  const Config config = build(in);
  EXPECT_EQ(config.allMemories.at(Qualifier::Near).memPointerSize, BitSize{16});
  EXPECT_EQ(config.functionMemories.at(Qualifier::Near).memPointerSize, BitSize{24});
  EXPECT_EQ(config.usedAddressSpaceAttributes,
            (QualifierSet{Qualifier::Near, Qualifier::FarFunction}));
}

TEST(TargetTypeConfigTables, BlockedQualifiersAreNotUsedAddressSpaces) {
  EXPECT_EQ(nearFar.usedAddressSpaceAttributes,
            (QualifierSet{Qualifier::Near, Qualifier::Far, Qualifier::PlainFunction,
                          Qualifier::NearFunction}));
  Inputs in;
  // Huge has no memory in this configuration, so blocking it changes nothing. Blocking takes
  // qualifiers out of the used set only; the combined table still holds all four memories.
  in.blocked = {Qualifier::Near, Qualifier::NearFunction, Qualifier::Huge};
  const Config config = build(in);
  EXPECT_EQ(config.usedAddressSpaceAttributes,
            (QualifierSet{Qualifier::Far, Qualifier::PlainFunction}));
  EXPECT_EQ(config.blockedAttributes, in.blocked);
  EXPECT_EQ(config.allMemories.size(), 4u);
}

// The lists are checked before anything else, because the defaults and the largest pointer size
// read their front entries.
TEST(TargetTypeConfigTables, EmptyMemoryListsFailAtConstruction) {
  Inputs noData;
  noData.data.clear();
  expectInternalError([&] { build(noData); },
                      "internal error: newTargetTypeConfig: no data memories");
  Inputs noFunctions;
  noFunctions.functions.clear();
  expectInternalError([&] { build(noFunctions); },
                      "internal error: newTargetTypeConfig: no function memories");
}

// The choice is not checked against the tables during construction. The pointer memory, its size
// and the index fallback each take over the failure of the step before, so all of them report the
// first missing lookup, that of Huge.
TEST(TargetTypeConfigTables, ADefaultNamingNoMemoryFailsOnlyWhatUsesIt) {
  Inputs in;
  in.defaultMemoryChoice = [](const NutOptions&, Qualifier) { return Qualifier::Huge; };
  in.defaultFunctionChoice = [](const NutOptions&, Qualifier) { return Qualifier::FarFunction; };
  const Config config = build(in);
  const std::string noDataMemory = "internal error: defaultPointerMemory: no data memory Huge";
  EXPECT_EQ(config.defaultMemory, Qualifier::Huge);
  expectInternalError([&] { config.defaultPointerMemory.get(); }, noDataMemory);
  expectInternalError([&] { config.defaultPointerSize.get(); }, noDataMemory);
  expectInternalError([&] { config.memoryQualifierKey(intType); }, noDataMemory);
  expectInternalError([&] { config.indexType(pointerTo(intType)); }, noDataMemory);
  // The function memory is looked up independently of the data memories, so this failure has its
  // own text and names FarFunction.
  expectInternalError([&] { config.indexTypeFunction(pointerTo(intType)); },
                      "internal error: default function memory: no function memory FarFunction");
  // A written qualifier is used before the stored default is read, so these types work in spite of
  // the failed default.
  EXPECT_EQ(config.memoryQualifierKey(qualifiedInt({Qualifier::Near})), Qualifier::Near);
  EXPECT_EQ(indexText(config, pointerTo(qualifiedInt({Qualifier::Near}))), "short");
  // The storage key returns the chosen qualifier without a table lookup, so it yields Huge where
  // memoryQualifierKey fails. funQualifierKey below treats FarFunction the same way.
  EXPECT_EQ(config.memoryQualifierStorageKey(intType), Qualifier::Huge);
  EXPECT_EQ(config.defaultFunction, Qualifier::FarFunction);
  EXPECT_EQ(config.funQualifierKey(funType({})), Qualifier::FarFunction);
}

TEST(TargetTypeConfigTables, FunctionQualifierToDataQualifierNeedsExactlyOneMatch) {
  Inputs in;
  // PlainFunction now has 32-bit pointers and index width 32, just like Far. NearFunction shares
  // the pointer size 16 with Near, but its index type is void and not short, so it matches
  // nothing.
  in.functions = {mem(Qualifier::PlainFunction, 32, 32), mem(Qualifier::NearFunction, 16, 0)};
  EXPECT_EQ(build(in).functionQualifierToDataQualifier(Qualifier::PlainFunction), Qualifier::Far);

  expectInternalError([&] { build(in).functionQualifierToDataQualifier(Qualifier::NearFunction); },
                      "internal error: functionQualifierToDataQualifier: NearFunction matches 0 "
                      "data memories, not one");
  // A qualifier without a function memory fails at the lookup, before any data memory is compared.
  expectInternalError([&] { build(in).functionQualifierToDataQualifier(Qualifier::FarFunction); },
                      "internal error: functionQualifierToDataQualifier: no function memory "
                      "FarFunction");
  Inputs hidden = in;
  // Hiding Far removes the only candidate, so the count drops from one to zero.
  hidden.hidden = {Qualifier::Far};
  expectInternalError(
      [&] { build(hidden).functionQualifierToDataQualifier(Qualifier::PlainFunction); },
      "internal error: functionQualifierToDataQualifier: PlainFunction matches 0 data memories, "
      "not one");
  Inputs twice = in;
  // Huge has the same sizes as Far, and with two candidates the function fails rather than taking
  // the first.
  twice.data.push_back(mem(Qualifier::Huge, 32, 32));
  expectInternalError(
      [&] { build(twice).functionQualifierToDataQualifier(Qualifier::PlainFunction); },
      "internal error: functionQualifierToDataQualifier: PlainFunction matches 2 data memories, "
      "not one");
}

TEST(TargetTypeConfigAttributes, FunctionAttributeToTypeAddsTheOneFunctionQualifier) {
  const QualType fun = alias("handler", funType({}), {Qualifier::Const});
  QualType withNear = fun;
  // The qualifier is expected on the outer level beside Const, not on the function type beneath
  // the typedef.
  withNear.rawQualifiers.insert(Qualifier::NearFunction);
  const Interrupt interrupt{clang::IntVariant{}, std::nullopt};
  // NearFunc appears twice but counts once, and the interrupt attribute between them names no
  // function qualifier.
  EXPECT_EQ(nearFar.functionAttributeToType({NearFunc{}, interrupt, NearFunc{}}, fun).rawQualifiers,
            withNear.rawQualifiers);
  // Adding the qualifier does not resolve the typedef, so the result still has the typedef as its
  // type part.
  EXPECT_TRUE(std::holds_alternative<Typedef<NoAnnotation>>(
      nearFar.functionAttributeToType({NearFunc{}}, fun).rawTypePart));
  EXPECT_EQ(nearFar.functionAttributeToType({interrupt}, fun).rawQualifiers, fun.rawQualifiers);
  EXPECT_EQ(nearFar.functionAttributeToType({}, fun).rawQualifiers, fun.rawQualifiers);
  expectInternalError(
      [&] {
        nearFar.functionAttributeToType({NearFunc{}, FarFunc{}}, fun);
      },
      "internal error: functionAttributeToType: several function qualifiers: "
      "[NearFunction,FarFunction]");
}

} // namespace target_type_config_test
} // namespace vornale::translator::compiler
