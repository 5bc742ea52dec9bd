/*
 * Builds compiler configurations from small test target descriptions and checks the answers they
 * give on sizes, alignments, parameter passing, addressing and data directives. A test starts from
 * testTargetSetup, usually through setupWith, replaces setup hooks as needed, and hands the setup
 * to build, which returns a shared, constant record. Several values in that record are read
 * through get() and computed at the first read, so a hook has to be in place before build, while
 * its effect or its failure may show only later. Expected failures go through expectInternalError
 * with the exact message, so the wording of those messages is part of what is tested. The last
 * test reads one record from several threads and counts how often the hooks run.
 */
#include "translator/compiler/compiler_config_build.hpp"

#include "common/show.hpp"
#include "translator/compiler/il/normalize.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/test_target_setup.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::translator::compiler::compiler_config_build_test {
namespace {

using cg::test_targets::PairClass;
using cg::test_targets::PairReg;
using clang::CastKind;
using common::BitSize;
using common::StorageSize;
using common::options::Qualifier;
using il::NodeLabel;
using test_target::Target;
using test_target::TestConfig;
using test_target::TestSetup;
using type_test::alias;
using type_test::expectInternalError;
using type_test::plain;
using type_test::pointerTo;
using C = ConfigTypes<Target>;
using Instr = cg_state_test::Instr<std::string>;
using Attr = il::TreeAttribute<FunctionDecl, PairReg, QualType, il::VarIdentSSA>;
using Tree = C::Tree;
using ConfigPtr = std::shared_ptr<const TestConfig>;

// Width and kind are independent here: signedOf(32) and signedOf(32, IntegerLong) have the same
// size but are different types.
QualType signedOf(std::int64_t bits, clang::IntegerKind kind = clang::IntegerKind::IntegerInt,
                  QualifierSet qualifiers = {}) {
  return plain(Signed{BitSize{bits}, kind, std::nullopt}, std::move(qualifiers));
}
// The kind stays IntegerULongLong for every width, so unsignedOf(16) differs from int16 in both
// signedness and kind. The bitfield unit test relies on this to show that only the width matters.
QualType unsignedOf(std::int64_t bits) {
  return plain(Unsigned{BitSize{bits}, clang::IntegerKind::IntegerULongLong, std::nullopt});
}
QualType floatOf(std::int64_t bits) {
  return plain(Float{BitSize{bits}, clang::FloatKind::FloatingPointDouble, std::nullopt});
}
// The tag number is the struct's whole identity. A size or alignment can be found only if the test
// puts a layout under the same number into its RecordInfos; messages print the type as "struct
// <anonymous: 3>".
QualType structType(std::int64_t tag) { return plain(Struct{Tag{TagIdent{tag}, std::nullopt}}); }
QualType enumType(QualifierSet qualifiers = {}) {
  Enum<NoAnnotation> e;
  e.tag.tagIdent = TagIdent{9};
  return plain(std::move(e), std::move(qualifiers));
}
QualType arrayOf(ArraySize size, QualType element,
                 ArraySizeModifier modifier = ArraySizeModifier::ArrayNormal) {
  return plain(Array<NoAnnotation>{std::move(size), modifier, std::move(element)});
}
// An absent variadic means a function that is not variadic, which is different from a count of
// zero. No parameters are declared, so a parameter found later must have been added by the code
// under test.
QualType functionType(QualType result, std::optional<std::int64_t> variadic = std::nullopt) {
  return plain(
      FunType<NoAnnotation>{std::move(result), {}, IsPrototyped{true}, IsVariadic{variadic}, {}});
}

const QualType int16 = signedOf(16);
const QualType int32 = signedOf(32);
const QualType longLong = signedOf(64, clang::IntegerKind::IntegerLongLong);
const QualType long32 = signedOf(32, clang::IntegerKind::IntegerLong);
const QualType char8 = signedOf(8, clang::IntegerKind::IntegerChar_S);
const QualType uint64 = unsignedOf(64);
const QualType double64 = floatOf(64);

// Two calls with the same type and number build equal trees, which lets tests compare a rewritten
// tree with one built by hand. Pass another n when a result must be traced to one particular
// variable.
Tree var(const QualType& type, std::int64_t n = 1) {
  return il::pattern::RefVar<Attr>(type, il::noRefIdent, il::VarIdentSSA{n}, {});
}
Tree constant(const QualType& type, std::int64_t value) {
  return il::pattern::LoadConst<Attr>(type, expr::Value{value});
}
Tree cast(const QualType& type, CastKind kind, Tree operand) {
  return il::pattern::Cast<Attr>(type, kind, std::move(operand));
}

// The size table shared by most tests. Its 16-bit int is what makes an enumeration measure 16 bits
// and makes 8-bit multiplication unacceptable below.
constexpr TypeConfiguration int16Sizes{{8}, {16}, {16}, {32}, {64}, {32}, {64}, {64}};

// The hook outlives this call, since it runs when a configuration asks for its types. It therefore
// captures sizes by value; a reference to the parameter would dangle by then.
TestSetup setupWith(TypeConfiguration sizes) {
  TestSetup s = test_target::testTargetSetup();
  s.setupTargetTypeConfig = [sizes](const cg_state_test::TestOptions&, NoAnnotation) {
    return test_target::memoriesTypeConfig(sizes);
  };
  return s;
}

ConfigPtr build(const TestSetup& setup) { return test_target::buildTestConfig(setup); }
ConfigPtr build() { return build(setupWith(int16Sizes)); }

cg::StackDescription stack(cg::StackIdent id, std::uint64_t alignment,
                           std::vector<cg::StackRegionIdent> regions) {
  return {id, Alignment{alignment}, std::nullopt, std::move(regions), StorageSize{0}};
}

// The stack alignment is worked out on its own first read. A target whose alignment is
// undetermined must still build, and must still answer questions about sizes and jmpbuf.
TEST(NewCompilerConfig, StackAlignmentNeedsExactlyOneAutoAreaStack) {
  using enum cg::StackRegionIdent;
  struct Case {
    std::string name;
    cg::StackConfiguration stacks;
    // Empty when reading the alignment is expected to fail.
    std::optional<std::uint64_t> alignment;
  };
  // Only stacks holding AutoArea count. Two of them, aligned to 2 and 4, leave no single answer,
  // even though one also holds SpillArea. In the last case the CPUStack's 8 is ignored because it
  // holds only ReturnAddress, which leaves 2.
  const std::vector<Case> cases{
      {"no stacks", {}, std::nullopt},
      {"two AutoArea stacks",
       {stack(cg::StackIdent::CStack, 2, {AutoArea}),
        stack(cg::StackIdent::CPUStack, 4, {SpillArea, AutoArea})},
       std::nullopt},
      {"one among others",
       {stack(cg::StackIdent::CPUStack, 8, {ReturnAddress}),
        stack(cg::StackIdent::CStack, 2, {ParametersIn, AutoArea})},
       2},
  };
  for (const auto& c : cases) {
    TestSetup s = setupWith(int16Sizes);
    s.setupStackConfig = c.stacks;
    const ConfigPtr config = build(s);
    EXPECT_EQ(config->stackConfig.size(), c.stacks.size()) << c.name;
    EXPECT_EQ(config->typeSize("t", int16).unBitSize, 16) << c.name;
    EXPECT_EQ(config->jmpbufSize.get().unStorageSize, 8u) << c.name;
    // The error is expected from get(), not from build, which has already succeeded at this point.
    if (c.alignment)
      EXPECT_EQ(config->stackAlignment.get().alignTo, *c.alignment) << c.name;
    else
      expectInternalError([&] { config->stackAlignment.get(); },
                          "internal error: cannot determine stack alignment");
  }
}

// Intrinsics are collected in a map keyed by name, so three entries with two distinct names leave
// two. For "ei" the entry listed last, DisableInterrupts, replaces EnableInterrupts, which makes
// the order of the hook's list significant.
TEST(NewCompilerConfig, KeepsTheLaterOfTwoIntrinsicsOfOneName) {
  TestSetup s = setupWith(int16Sizes);
  s.setupIntrinsics = [](const cg_state_test::TestOptions&) {
    using il::IntrinsicCode;
    return std::vector<il::Intrinsic<PairReg>>{
        {IntrinsicCode::EnableInterrupts, "ei", int16, {}},
        {IntrinsicCode::DisableInterrupts, "ei", int32, {}},
        {IntrinsicCode::GetInterruptState, "gis", int16, {}}};
  };
  const ConfigPtr config = build(s);
  const auto& intrinsics = config->intrinsics.get();
  ASSERT_EQ(intrinsics.size(), 2u);
  EXPECT_EQ(intrinsics.at("ei")._intrCode, il::IntrinsicCode::DisableInterrupts);
}

// Only the type part is replaced by the target's int; the qualifiers of the enumeration are
// carried over, so a const enumeration becomes a const int.
TEST(NewCompilerConfig, NormTypeTurnsEnumerationsIntoInt) {
  const ConfigPtr config = build();
  const QualType constEnum = enumType({Qualifier::Const});
  const QualType normal = config->normType(constEnum);
  EXPECT_EQ(normal.rawQualifiers, (QualifierSet{Qualifier::Const}));
  EXPECT_EQ(common::show(Type{normal.rawTypePart}),
            common::show(config->targetTypeConfig.get().int_));
  // A typedef of a type that is no enumeration comes back as the typedef itself, not as the long
  // behind it.
  const QualType longAlias = alias("my_long", long32);
  EXPECT_EQ(common::show(config->normType(longAlias)), common::show(longAlias));
  EXPECT_TRUE(
      std::holds_alternative<Typedef<NoAnnotation>>(config->normType(longAlias).rawTypePart));
}

// Without a custom hook the directive is chosen by bit width alone, so giving a type or leaving it
// out makes no difference. With the hook, its answer is taken before a builder for the width is
// needed.
TEST(NewCompilerConfig, DataDirectivesComeFromTheHookOrTheBuilders) {
  const std::vector<expr::Expr> two{expr::Value{1}, expr::Value{2}};
  TestSetup s = setupWith(int16Sizes);
  const ConfigPtr plain16 = build(s);
  // One instruction carries all the values: two expressions give a single d16 with two operands.
  const Instr expected{"d16", {"e", "e"}};
  EXPECT_EQ(plain16->dataDirectiveSize(std::nullopt, BitSize{16}, two), std::vector{expected});
  EXPECT_EQ(plain16->dataDirectiveSize(int16, BitSize{16}, two), std::vector{expected});
  expectInternalError([&] { plain16->dataDirectiveSize(std::nullopt, BitSize{24}, two); },
                      "internal error: dd: no data directive of 24 bits");

  // The hook returns a function from values to instructions, wrapped in an optional. This one
  // emits one instruction per value, so two values give two "custom" instructions, unlike the
  // single d16 above.
  s.setupCustomDataDirective = [](const cg_state_test::TestOptions&, const C::TypeConfig&,
                                  const QualType&, BitSize, const auto&) {
    return std::optional<std::function<std::vector<Instr>(const std::vector<expr::Expr>&)>>(
        [](const std::vector<expr::Expr>& values) {
          return std::vector<Instr>(values.size(), Instr{"custom", {}});
        });
  };
  // The same 24-bit request failed without the hook, so success here shows that no builder of that
  // width is looked for once the hook has answered.
  EXPECT_EQ(build(s)->dataDirectiveSize(int16, BitSize{24}, two),
            (std::vector<Instr>{{"custom", {}}, {"custom", {}}}));
}

// The hook receives the very record that holds the prelude. It must not run during build: the
// pointer is still null afterwards and is set only by the first get().
TEST(NewCompilerConfig, FunctionPreludeGetsTheRecordItBelongsTo) {
  TestSetup s = setupWith(int16Sizes);
  // Shared, because the hook is copied along with the setup and all copies must write to the same
  // place. It stores a plain address, which does not keep the record alive.
  auto seen = std::make_shared<const TestConfig*>(nullptr);
  s.setupFunctionPrelude = [seen](const cg_state_test::TestOptions&, const C::ConfigPtr& config) {
    *seen = config.get();
    return FunctionPrelude<Target>{};
  };
  const ConfigPtr config = build(s);
  EXPECT_EQ(*seen, nullptr);
  config->functionPrelude.get();
  EXPECT_EQ(*seen, config.get());
}

// Hooks are handed a shared pointer to the record that stores their results. If a stored result
// kept that pointer, the record would own itself and never be freed, so this guards against such a
// cycle.
TEST(NewCompilerConfig, TheRecordGoesWhenItsLastUserDoes) {
  TestSetup s = setupWith(int16Sizes);
  auto given = std::make_shared<const TestConfig*>(nullptr);
  // Only the raw address is saved. Keeping the shared pointer here would hold the record alive and
  // make the final check fail because of the test itself.
  s.setupCallingConvention = [given](const cg_state_test::TestOptions&, const C::ConfigPtr& config,
                                     const QualType&, const std::optional<FunctionDecl>&) {
    *given = config.get();
    return C::Convention{};
  };
  ConfigPtr config = build(s);
  // Both values have to be used before the reset, since a cycle could form only once the hooks
  // have been given the pointer.
  config->functionPrelude.get();
  config->callingConvention.get()(int16, std::nullopt);
  EXPECT_EQ(*given, config.get());
  // A weak pointer observes the record without counting as a user, so reset() below drops the last
  // owner the test holds.
  const std::weak_ptr<const TestConfig> watch = config;
  config.reset();
  EXPECT_TRUE(watch.expired());
}

// Compares the three size queries. typeSize and typeSizeGrammar differ only for a pointer into
// Far, which occupies 32 bits but has a grammar size of 24; the Safe variant gives the grammar
// size wrapped in an optional.
TEST(TypeSizes, SizeScalarsPointersAndFunctions) {
  const ConfigPtr config = build();
  const QualType farInt = signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Far});
  const QualType farFunction =
      plain(FunType<NoAnnotation>{int16, {}, IsPrototyped{true}, IsVariadic{}, {}},
            {Qualifier::FarFunction});
  struct Case {
    std::string name;
    QualType type;
    std::int64_t size;
    std::int64_t grammar;
  };
  // A pointer's size comes from the memory named by the qualifiers of what it points to. Const on
  // the pointer or on a scalar changes nothing, and a pointee that names no memory uses the
  // default one, 16 bits here. A function measures the same as a pointer to it.
  const std::vector<Case> cases{
      {"void", plain(Void{}), 0, 0},
      {"bool", plain(Bool{}), 8, 8},
      {"an enumeration", enumType(), 16, 16},
      {"const int", signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Const}), 16, 16},
      {"a typedef of long", alias("l", long32), 32, 32},
      {"a pointer into Far", pointerTo(farInt), 32, 24},
      {"a const pointer into Far", pointerTo(farInt, {Qualifier::Const}), 32, 24},
      {"a pointer without memory", pointerTo(int16), 16, 16},
      {"a pointer to a function", pointerTo(functionType(int16)), 16, 16},
      {"a pointer to a far function", pointerTo(farFunction), 24, 24},
      {"a function", functionType(int16), 16, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config->typeSize("t", c.type).unBitSize, c.size) << c.name;
    EXPECT_EQ(config->typeSizeGrammar("t", c.type).unBitSize, c.grammar) << c.name;
    EXPECT_EQ(config->typeSizeGrammarSafe("t", c.type), BitSize{c.grammar}) << c.name;
  }
  // Two memories on one pointee leave the pointer's size ambiguous, which is an error. The message
  // lists Near before Far although the set is written the other way round.
  const QualType twoMemories =
      pointerTo(signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Far, Qualifier::Near}));
  expectInternalError([&] { config->typeSize("t", twoMemories); },
                      "internal error: pointerSize (fromList [Near,Far],[Near,Far])");
}

// The label passed by the caller ends up in the message, which tells a maintainer which call asked
// for the size. The Safe variant reports the same types as an empty optional instead. Arrays are
// refused too: their size comes from sizeOf, not from these queries.
TEST(TypeSizes, UnsupportedTypesFailWithTheCallersLabel) {
  const ConfigPtr config = build();
  expectInternalError([&] { config->typeSize("here", structType(3)); },
                      "internal error: typeSize not supported for: struct <anonymous: 3> called "
                      "from here");
  EXPECT_EQ(config->typeSizeGrammarSafe("here", structType(3)), std::nullopt);
  EXPECT_EQ(config->typeSizeGrammarSafe("here", arrayOf(ArraySizeConst{2}, int16)), std::nullopt);
}

// An enumeration is measured as the target's int type. If that type is itself an enumeration,
// following it again would never end, so the query has to stop with an error, or with an empty
// result in the Safe variant.
TEST(TypeSizes, AnEnumerationIntTypeIsRefusedNotLoopedOn) {
  TestSetup s = setupWith(int16Sizes);
  s.setupTargetTypeConfig = [](const cg_state_test::TestOptions&, NoAnnotation) {
    auto types = test_target::memoriesTypeConfig(int16Sizes);
    types.intType = enumType();
    return types;
  };
  const ConfigPtr config = build(s);
  expectInternalError([&] { config->typeSize("loop", enumType()); },
                      "internal error: typeSize not supported for: " + common::show(enumType()) +
                          " called from loop");
  EXPECT_EQ(config->typeSizeGrammarSafe("loop", enumType()), std::nullopt);
}

// The defaults are looked up only for a type that names no memory of its own. Int needs none, and
// a pointer into Near names its memory and gets 8 bits, so both work with the defaults erased; a
// plain pointer and a function type do not.
TEST(TypeSizes, MissingDefaultMemoriesFailOnlyWhenNeeded) {
  TestSetup s = setupWith(int16Sizes);
  s.setupTargetTypeConfig = [](const cg_state_test::TestOptions&, NoAnnotation) {
    auto types = test_target::memoriesTypeConfig(int16Sizes);
    types.memories.erase(types.defaultPointerMemory.get());
    types.functionMemories.erase(types.defaultFunction);
    return types;
  };
  const ConfigPtr config = build(s);
  EXPECT_EQ(config->typeSize("t", int16).unBitSize, 16);
  const QualType nearInt = signedOf(8, clang::IntegerKind::IntegerInt, {Qualifier::Near});
  EXPECT_EQ(config->typeSize("t", pointerTo(nearInt)).unBitSize, 8);
  expectInternalError([&] { config->typeSize("t", pointerTo(int16)); },
                      "internal error: defaultMem: no memory Plain");
  expectInternalError([&] { config->typeSize("t", functionType(int16)); },
                      "internal error: defaultFun: no memory PlainFunction");
}

// Here sizes are in bytes, and struct sizes come from the layouts passed in, not from the
// configuration.
TEST(TypeSizes, ByteSizesOfArraysRecordsAndScalars) {
  const ConfigPtr config = build();
  RecordInfos<QualType> infos;
  infos.recordLayouts.recordLayoutMap.emplace(TagIdent{3},
                                              RecordLayout<QualType>{{}, StorageSize{10}, long32});
  struct Case {
    std::string name;
    QualType type;
    std::uint64_t bytes;
  };
  // int[3] is 3 times 2 bytes. A length of zero gives 0 without asking for the element's size,
  // since struct 99 has no layout. An incomplete array gives 0, but int[*] counts as one element,
  // 2 bytes. Bits are divided by 8 rounding down, so 12 bits give 1 byte.
  const std::vector<Case> cases{
      {"int[3]", arrayOf(ArraySizeConst{3}, int16), 6},
      {"int[0]", arrayOf(ArraySizeConst{0}, structType(99)), 0},
      {"int[]", arrayOf(ArraySizeIncomplete{}, int16), 0},
      {"int[*]",
       arrayOf(ArraySizeVariable{std::pair{std::string("n"), ArraySizeExpr{1}}}, int16,
               ArraySizeModifier::ArrayStar),
       2},
      {"a struct", structType(3), 10},
      {"two structs", arrayOf(ArraySizeConst{2}, structType(3)), 20},
      {"a 12-bit integer", signedOf(12), 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config->sizeOf("s", infos, c.type).unStorageSize, c.bytes) << c.name;
  // A struct without a layout fails like an unsupported scalar, with "szof " put before the
  // caller's label.
  expectInternalError([&] { config->sizeOf("s", infos, structType(4)); },
                      "internal error: typeSize not supported for: struct <anonymous: 4> called "
                      "from szof s");
}

// The answer is either the target's standard alignment or 1, never a value in between: a 16-bit
// type under a standard of 4 gets 1, not 2.
TEST(TypeSizes, AlignmentIsTheStandardOneOrOne) {
  RecordInfos<QualType> infos;
  // The size of 1 byte and the alignment type, a 32-bit long, disagree on purpose, so that the
  // cases below show which of the two is used.
  infos.recordLayouts.recordLayoutMap.emplace(TagIdent{3},
                                              RecordLayout<QualType>{{}, StorageSize{1}, long32});
  struct Case {
    std::string name;
    std::uint64_t standard;
    QualType type;
    std::uint64_t alignment;
  };
  // A struct alone follows the alignment type of its layout: 4 bytes reach the standard of 4. An
  // array of four such structs gets 1 under a standard of 2, so neither that alignment type nor
  // the total of 4 bytes decides there. Likewise char[10] gets 1 despite its 10 bytes.
  const std::vector<Case> cases{
      {"char", 2, char8, 1},
      {"16-bit", 2, int16, 2},
      {"32-bit", 2, int32, 2},
      {"void", 2, plain(Void{}), 1},
      {"16-bit under 4", 4, int16, 1},
      {"char[10]", 2, arrayOf(ArraySizeConst{10}, char8), 1},
      {"a struct of a long", 4, structType(3), 4},
      {"an array of small structs", 2, arrayOf(ArraySizeConst{4}, structType(3)), 1},
  };
  for (const auto& c : cases) {
    TestSetup s = setupWith(int16Sizes);
    s.setupStandardAlignment = Alignment{c.standard};
    EXPECT_EQ(build(s)->alignType(infos, c.type).alignTo, c.alignment) << c.name;
  }
  expectInternalError([&] { build()->alignType(infos, structType(5)); },
                      "internal error: typeAlignment: no layout for struct <anonymous: 5>");
}

// Multiplication is accepted from the width of int upwards, so 8 bits is refused and 16 is
// accepted. Bitfield units are compared by width, ignoring signedness and kind.
TEST(TypeSizes, MultiplyBitfieldUnitsAndAddressSpaces) {
  const ConfigPtr config = build();
  EXPECT_FALSE(config->acceptMulDiv(BitSize{8}));
  EXPECT_TRUE(config->acceptMulDiv(BitSize{16}));
  EXPECT_TRUE(config->acceptMulDiv(BitSize{32}));
  EXPECT_TRUE(config->sameBitfieldUnit(unsignedOf(16), int16));
  EXPECT_FALSE(config->sameBitfieldUnit(char8, int16));
  const AddressSpaceConversionDesc same =
      config->addressSpaceConversion(pointerTo(int16), pointerTo(char8));
  EXPECT_TRUE(same.sameSize);
  EXPECT_TRUE(same.sameBits);
  EXPECT_FALSE(same.mPromoteTo);
  // A plain pointer has 16 bits in both measures while a Far pointer has 32 and 24, so neither the
  // size nor the bits match.
  const AddressSpaceConversionDesc far = config->addressSpaceConversion(
      pointerTo(int16), pointerTo(signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Far})));
  EXPECT_FALSE(far.sameSize);
  EXPECT_FALSE(far.sameBits);
}

// The style under which 64-bit scalars are passed by reference; the by-reference tests compare it
// with the plain setup.
TestSetup byReferenceSetup() {
  TestSetup s = setupWith(int16Sizes);
  s.setupByReferenceStyle = {ByReference::StandardByReferenceScalar64, noByReferenceExtra};
  return s;
}

// With by-reference passing off, trees come back unchanged and long long is returned directly.
// Structs still use a hidden result, so hiddenReturn does not depend on this style alone. The
// variadic count stays 2 because returning long long adds no hidden parameter here.
TEST(ByReference, WithoutByReferenceEverythingIsByValue) {
  const ConfigPtr config = build();
  EXPECT_FALSE(config->usingByReference);
  EXPECT_EQ(config->byReference(longLong, std::nullopt), PassStyle::ByValue);
  const Tree tree = cast(int32, CastKind::IntegralCast, var(longLong));
  EXPECT_EQ(config->byReferenceBottomUp(tree), tree);
  EXPECT_TRUE(config->hiddenReturn(structType(1)));
  EXPECT_FALSE(config->hiddenReturn(longLong));
  EXPECT_EQ(config->variadicWithHidden(functionType(longLong, 2).rawTypePart), IsVariadic{2});
}

// The optional tree is the expression in which the value is used. It can exempt a type that would
// otherwise go by reference, but it does not turn a by-value type into an exempt one.
TEST(ByReference, SixtyFourBitScalarsGoByReference) {
  const ConfigPtr config = build(byReferenceSetup());
  const Tree compare =
      il::pattern::Cmp<Attr>(int16, il::Comparison::LT, var(longLong), var(longLong));
  struct Case {
    std::string name;
    QualType type;
    std::optional<Tree> tree;
    PassStyle style;
  };
  // Comparisons and integral casts exempt long long, while a floating-to-integral cast does not.
  // The double case reuses the long long comparison, so it is the type passed in that denies it
  // the exemption. The 32-bit long stays ByValue even under an integral cast.
  const std::vector<Case> cases{
      {"long long", longLong, std::nullopt, PassStyle::ByReference},
      {"a 32-bit long", long32, std::nullopt, PassStyle::ByValue},
      {"a struct", structType(1), std::nullopt, PassStyle::ByValue},
      {"a double in a comparison", double64, compare, PassStyle::ByReference},
      {"long long in a comparison", longLong, compare, PassStyle::ExemptByReference},
      {"long long under an integral cast", longLong,
       cast(longLong, CastKind::IntegralCast, var(int32)), PassStyle::ExemptByReference},
      {"long long under a floating-to-integral cast", longLong,
       cast(longLong, CastKind::FloatingToIntegral, var(double64)), PassStyle::ByReference},
      {"a 32-bit long under an integral cast", long32,
       cast(long32, CastKind::IntegralCast, var(int32)), PassStyle::ByValue},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config->byReference(c.type, c.tree), c.style) << c.name;
  EXPECT_TRUE(config->usingByReference);
  EXPECT_TRUE(config->hiddenReturn(longLong));
  EXPECT_EQ(config->byReference(pointerTo(structType(1)), std::nullopt), PassStyle::ByValue);
}

// A hidden result takes up a parameter place, so the count grows by one exactly when the result is
// hidden: 2 becomes 3 for long long and for a struct, and stays 2 for int. A function that is not
// variadic stays so even with a hidden result.
TEST(ByReference, VariadicCountsCountTheHiddenResult) {
  const ConfigPtr config = build(byReferenceSetup());
  struct Case {
    std::string name;
    QualType function;
    IsVariadic count;
  };
  const std::vector<Case> cases{
      {"returning long long", functionType(longLong, 2), IsVariadic{3}},
      {"returning int", functionType(int16, 2), IsVariadic{2}},
      {"returning a struct", functionType(structType(1), 2), IsVariadic{3}},
      {"not variadic", functionType(longLong), IsVariadic{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config->variadicWithHidden(c.function.rawTypePart), c.count) << c.name;
  expectInternalError([&] { config->variadicWithHidden(int16.rawTypePart); },
                      "internal error: variadicWithHidden: not a function type: int");
}

// Builds (castType)(v >> count). The defaults give the shape the rewrite looks for, and each
// argument can break one of its conditions.
Tree shiftCast(const QualType& shiftType, std::int64_t count, const QualType& castType = int32) {
  return cast(castType, CastKind::IntegralCast,
              il::pattern::Shr<Attr>(shiftType, var(shiftType), constant(char8, count)));
}

// A 64-bit unsigned value shifted right by at least 32 and cast to 32 bits needs only its upper
// half. The rewrite shifts that half by the count less 32, so 40 becomes 8.
TEST(ByReference, TheShiftRewriteTakesTheUpperHalf) {
  const ConfigPtr config = build(byReferenceSetup());
  const QualType upper = unsignedType(changeTypeSize(uint64, BitSize{32}));
  // The new count is a constant of the default small shift type, not of the char8 type the
  // original count had. Using char8 in the expected tree would make the comparison fail.
  const QualType uchar = *defaultSmallShiftType();
  const Tree high = il::pattern::CastUpper<Attr>(upper, var(uint64));
  EXPECT_EQ(
      config->byReferenceBottomUp(shiftCast(uint64, 40)),
      cast(int32, CastKind::IntegralCast, il::pattern::Shr<Attr>(upper, high, constant(uchar, 8))));
  // At exactly 32 the remaining count is 0, and the shift is left out altogether instead of being
  // kept as a shift by zero.
  EXPECT_EQ(config->byReferenceBottomUp(shiftCast(uint64, 32)),
            cast(int32, CastKind::IntegralCast, high));
  struct Case {
    std::string name;
    Tree tree;
  };
  // Each of these misses the pattern in some way and must come back as it was. With a count of 31
  // the lowest result bit is bit 31, which lies in the lower half, so the upper half alone would
  // not be enough.
  const std::vector<Case> unchanged{
      {"by 31", shiftCast(uint64, 31)},
      {"signed", shiftCast(longLong, 40)},
      {"a 32-bit shift", shiftCast(unsignedOf(32), 40)},
      {"to 64 bits", shiftCast(uint64, 40, longLong)},
      {"no cast", il::pattern::Shr<Attr>(uint64, var(uint64), constant(char8, 40))},
  };
  for (const auto& c : unchanged)
    EXPECT_EQ(config->byReferenceBottomUp(c.tree), c.tree) << c.name;
}

// Without scaling, only pointers into the listed qualifiers may be indexed, so Near is accepted
// while Far and unqualified pointees are refused. With scaling, a plain pointer is accepted
// although the list is empty.
TEST(Addressing, IndexedAddressingFollowsTheIndexingDescription) {
  TestSetup s = setupWith(int16Sizes);
  s.setupIndexing = {noScaleAddPtr, {Qualifier::Near}};
  const ConfigPtr config = build(s);
  EXPECT_FALSE(config->acceptIndexAddressing(pointerTo(int16)));
  EXPECT_TRUE(config->acceptIndexAddressing(
      pointerTo(signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Near}))));
  EXPECT_FALSE(config->acceptIndexAddressing(
      pointerTo(signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Far}))));
  s.setupIndexing = {scaleAddPtr, {}};
  EXPECT_TRUE(build(s)->acceptIndexAddressing(pointerTo(int16)));
  expectInternalError([&] { config->acceptIndexAddressing(int16); },
                      "internal error: acceptIndexAddressing: not a pointer type: int");
}

// The hook always agrees, so the returned values show only that its answer is passed on; the
// recorded sizes are the real check.
TEST(Addressing, RegisterIndexingHandsThePointerAndIndexSizesOn) {
  TestSetup s = setupWith(int16Sizes);
  auto asked = std::make_shared<std::vector<std::pair<std::int64_t, std::int64_t>>>();
  s.setupAcceptRegisterIndexAddressing = [asked](BitSize pointer, BitSize index) {
    asked->emplace_back(pointer.unBitSize, index.unBitSize);
    return true;
  };
  const ConfigPtr config = build(s);
  const QualType p = pointerTo(int16);
  EXPECT_TRUE(
      config->acceptRegisterIndexAddressing(p, cast(int16, CastKind::IntegralCast, var(char8))));
  EXPECT_TRUE(config->acceptRegisterIndexAddressing(p, var(int16)));
  EXPECT_TRUE(
      config->acceptRegisterIndexAddressing(p, cast(int16, CastKind::IntegralCast, var(long32))));
  // The index size looks through a widening cast: char8 cast to int16 is reported as 8. A
  // narrowing cast is not looked through, so long32 cast to int16 is reported as 16, not 32.
  EXPECT_EQ(*asked,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{16, 8}, {16, 16}, {16, 16}}));
  expectInternalError([&] { config->acceptRegisterIndexAddressing(int16, var(int16)); },
                      "internal error: acceptRegisterIndexAddressing: not a pointer type: int");
}

// Uses the test setup as it stands, showing which answers a configuration gives when a target sets
// nothing special. The second half sets a few of these values and checks that the answers move.
TEST(NewCompilerConfig, ADescriptionOfNeutralValuesStillYieldsAConfiguration) {
  const ConfigPtr config = build(test_target::testTargetSetup());
  EXPECT_EQ(config->activeCodeModel.get(), std::nullopt);
  EXPECT_EQ(config->activeDataModel.get(), std::nullopt);
  for (const std::int64_t size : {8, 16, 64})
    EXPECT_EQ(config->smallShiftType(var(int16), BitSize{size}), defaultSmallShiftType());
  EXPECT_FALSE(config->permanentCallFramep);
  EXPECT_FALSE(config->storeCallFramep);
  EXPECT_EQ(config->cendian, clang::Endian::LittleEndian);
  EXPECT_EQ(config->ccoptions.name, "built");
  EXPECT_EQ(config->codeAlignment, Alignment{1});
  EXPECT_FALSE(config->registerValuePreserving(BitSize{1}));
  EXPECT_TRUE(config->intrinsics.get().empty());
  EXPECT_TRUE(config->predefined.get().empty());
  EXPECT_EQ(config->instrInfo.get().jumpOutSize, 0);
  EXPECT_FALSE(config->derefAddressSpaceConversion(Qualifier::Far));
  EXPECT_FALSE(config->liftParameterTree(var(int16)));
  EXPECT_TRUE(config->spillRegAlts(PairClass::S).empty());
  const auto body = cg_state_test::functionState()._function;
  const auto other = withFunDecl(body, withFunName(body._funDecl, "other"));
  // The key is the class that was asked for. Renaming the function must leave the register list
  // the same.
  EXPECT_EQ(config->rcfun(body, PairClass::P).rcKey, PairClass::P);
  EXPECT_EQ(config->rcfun(other, PairClass::P).rcRegList,
            config->rcfun(body, PairClass::P).rcRegList);

  TestSetup withModel = test_target::testTargetSetup();
  // Answers Far only for options named "built", the name carried by the record's ccoptions, so a
  // Far result shows that the hook was given those options.
  withModel.setupCodeModelFunction = [](const cg_state_test::TestOptions& o) {
    return o.name == "built" ? common::options::CodeModel::CodeModelFar
                             : common::options::CodeModel::CodeModelNear;
  };
  withModel.setupCallFrameStyle = ParamCallFrameStyle::StoreCallFrame;
  // The limit is exclusive: with 16 set, an 8-bit value counts as preserved and a 16-bit one does
  // not.
  withModel.setupRegisterValuePreservingSize = RegisterPreservingSize{BitSize{16}};
  const ConfigPtr modelled = build(withModel);
  EXPECT_EQ(modelled->activeCodeModel.get(), common::options::CodeModel::CodeModelFar);
  EXPECT_FALSE(modelled->permanentCallFramep);
  EXPECT_TRUE(modelled->storeCallFramep);
  EXPECT_TRUE(modelled->registerValuePreserving(BitSize{8}));
  EXPECT_FALSE(modelled->registerValuePreserving(BitSize{16}));
}

// The view is a narrower interface to the same answers. Its byReference gives a plain yes or no,
// so PassStyle::ByReference shows as true and ByValue as false.
TEST(ConfigurationViews, AnswerAsTheConfiguration) {
  const ConfigPtr config = build(test_target::testTargetSetup());
  const auto view = castConfig(*config);
  EXPECT_EQ(view.typeSize("v", type_test::intType), config->typeSize("v", type_test::intType));
  EXPECT_TRUE(view.hiddenReturn(structType(1)));
  EXPECT_FALSE(view.byReference(longLong));

  const ConfigPtr byRef = build(byReferenceSetup());
  const auto byRefView = castConfig(*byRef);
  EXPECT_TRUE(byRefView.byReference(longLong));
  EXPECT_FALSE(byRefView.byReference(long32));
}

// hiddenType has to take its decision from the view it is given: a struct result adds one pointer
// parameter to a function declared with none, while an int result adds nothing.
TEST(ConfigurationViews, TheHiddenResultParameterComesFromTheConfiguration) {
  const ConfigPtr config = build(test_target::testTargetSetup());
  const Type hidden = il::hiddenType(castConfig(*config), functionType(structType(1)).rawTypePart);
  const auto* function = std::get_if<FunType<NoAnnotation>>(&hidden);
  ASSERT_TRUE(function);
  ASSERT_EQ(function->parameters.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Pointer<NoAnnotation>>(typePart(function->parameters[0])));
  const Type plainResult = il::hiddenType(castConfig(*config), functionType(int16).rawTypePart);
  EXPECT_TRUE(std::get<FunType<NoAnnotation>>(plainResult).parameters.empty());
}

// Both queries use the same dereference of p and differ only in the pointer type of the field
// access. The Near one may be indexed, so the access resolves to variable p; the plain one may
// not, so there is no simple answer.
TEST(ConfigurationViews, AFieldOfStarPIsReachedThroughPWhenIndexingIsAccepted) {
  const QualType nearInt = signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Near});
  const QualType volatileInt = signedOf(16, clang::IntegerKind::IntegerInt, {Qualifier::Volatile});
  // Number 9 instead of the default 1, so that the identifier found can only have come from this
  // variable.
  const Tree p = var(pointerTo(nearInt), 9);
  const auto field = [&](const QualType& type) {
    return il::pattern::FieldAccess<Attr>(type, il::pattern::Deref<Attr>(volatileInt, p), 0, false);
  };
  TestSetup s = setupWith(int16Sizes);
  s.setupIndexing = {noScaleAddPtr, {Qualifier::Near}};
  const ConfigPtr config = build(s);
  const auto view = treeQueryConfig(*config);
  using Kind = il::LValueKind<il::VarIdentSSA>;
  EXPECT_EQ(il::lvalueSimple(view, field(pointerTo(nearInt))),
            Kind{il::LValueVarIdent<il::VarIdentSSA>{il::VarIdentSSA{9}}});
  EXPECT_EQ(il::lvalueSimple(view, field(pointerTo(int16))), std::nullopt);
}

// Eight threads read the same record at once. Each counted hook must run exactly once: 0 would
// mean a value was never asked for, and more than 1 that two threads both computed it.
TEST(CompilerConfigConcurrency, EveryFirstUseValueIsComputedOnceAcrossThreads) {
  // The counters are atomic because a broken once-only guarantee would let several threads
  // increment the same one, and the count has to stay exact in that very case.
  struct Counts {
    std::atomic<int> types{0}, placement{0}, regInfo{0}, prelude{0}, branches{0}, goInfo{0},
        instrInfo{0}, intrinsics{0}, jmpbuf{0}, codeModel{0}, dataModel{0}, predefined{0},
        convention{0};
  };
  const auto counts = std::make_shared<Counts>();
  TestSetup s = test_target::testTargetSetup();
  // Reading the stack alignment in readAll fails unless exactly one stack holds AutoArea, so one
  // is supplied here.
  s.setupStackConfig = {stack(cg::StackIdent::CStack, 2, {cg::StackRegionIdent::AutoArea})};
  // Taking a pointer to member lets one helper serve all hooks. It captures the shared pointer by
  // value, so the counters live as long as any hook that holds a copy.
  const auto count = [counts](std::atomic<int> Counts::*member) { ++((*counts).*member); };
  s.setupTargetTypeConfig = [count](const cg_state_test::TestOptions&, NoAnnotation) {
    count(&Counts::types);
    return test_target::testTypeConfig();
  };
  // The original hook is copied out before it is replaced, so that the wrapper can count and then
  // delegate. Looking it up through s at call time would find the wrapper itself and recurse
  // without end.
  const auto placement = s.setupPlacement;
  s.setupPlacement = [count, placement](const auto& o, const auto& a, const auto& t) {
    count(&Counts::placement);
    return placement(o, a, t);
  };
  const auto regInfo = s.setupRegInfo;
  s.setupRegInfo = [count, regInfo](const auto& o) {
    count(&Counts::regInfo);
    return regInfo(o);
  };
  const auto prelude = s.setupFunctionPrelude;
  s.setupFunctionPrelude = [count, prelude](const auto& o, const auto& c) {
    count(&Counts::prelude);
    return prelude(o, c);
  };
  s.setupBranches = [count](const auto&, const auto&) {
    count(&Counts::branches);
    return lowil::Branch<BranchTypesOf<Target>>{};
  };
  const auto goInfo = s.setupGoInfo;
  s.setupGoInfo = [count, goInfo](const auto& o) {
    count(&Counts::goInfo);
    return goInfo(o);
  };
  s.setupInstrInfo = [count](const auto&, const auto&, const int&) {
    count(&Counts::instrInfo);
    return ebk::InstrInfo<Target>{};
  };
  s.setupIntrinsics = [count](const auto&) {
    count(&Counts::intrinsics);
    return std::vector<il::Intrinsic<PairReg>>{};
  };
  s.setupJmpBufSize = [count](const auto&) {
    count(&Counts::jmpbuf);
    return StorageSize{4};
  };
  s.setupCodeModelFunction = [count](const cg_state_test::TestOptions&) {
    count(&Counts::codeModel);
    return common::options::CodeModel::CodeModelNear;
  };
  s.setupDataModelFunction = [count](const cg_state_test::TestOptions&) {
    count(&Counts::dataModel);
    return common::options::DataModel{};
  };
  s.setupPredefined = [count](const auto&) {
    count(&Counts::predefined);
    return std::vector<std::string>{"x"};
  };
  const ConfigPtr config = build(s);
  // Each thread gets its own copy of this closure, and with it a share in the record, so the
  // record cannot go away while a thread is still reading.
  const auto readAll = [config] {
    config->stackAlignment.get();
    config->targetTypeConfig.get();
    config->placement.get();
    config->integerSizes.get();
    config->regInfo.get();
    config->functionPrelude.get();
    config->branches.get();
    config->callingConvention.get();
    config->goInfo.get();
    config->instrInfo.get();
    config->intrinsics.get();
    config->jmpbufSize.get();
    config->activeCodeModel.get();
    config->activeDataModel.get();
    config->predefined.get();
    // These two queries need the target types as well, so they compete for the same first
    // computation as the direct reads above.
    config->typeSize("t", pointerTo(type_test::intType));
    config->acceptMulDiv(BitSize{16});
  };
  {
    // The enclosing block ends the life of the jthreads, whose destructors join. The counters are
    // therefore read only after all threads have finished.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back(readAll);
  }
  for (const auto member :
       {&Counts::types, &Counts::placement, &Counts::regInfo, &Counts::prelude, &Counts::branches,
        &Counts::goInfo, &Counts::instrInfo, &Counts::intrinsics, &Counts::jmpbuf,
        &Counts::codeModel, &Counts::dataModel, &Counts::predefined})
    EXPECT_EQ(((*counts).*member).load(), 1);
}

} // namespace
} // namespace vornale::translator::compiler::compiler_config_build_test
