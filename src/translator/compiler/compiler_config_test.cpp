/*
 * Checks small rules and constants of the compiler configuration: when a tree node counts as a
 * library call, how bits and storage units convert, which widths are accepted, and what the
 * neutral values answer. Several tests walk a table that holds the expected answers beside the
 * inputs. The trees come from the builders at the top, so a case can vary label, annotation and
 * leaf types independently. The tests share nothing but constants, so their order does not matter.
 */
#include "translator/compiler/compiler_config.hpp"

#include "common/show.hpp"
#include "translator/compiler/il/tree/tree_test_support.hpp"
#include "translator/compiler/test_target_setup.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::compiler_config_test {
namespace {

using namespace il::tree_test;
using common::BitSize;
using common::StorageSize;
using il::NodeLabel;
using test_target::Target;
using test_target::TestConfig;
using test_target::TestSetup;
using type_test::expectInternalError;

T binary(NodeLabel label, Attr attr, T left, T right) {
  return il::Binary<Attr>{label, std::move(attr), std::move(left), std::move(right)};
}
T unary(NodeLabel label, Attr attr, T child) {
  return il::Unary<Attr>{label, std::move(attr), std::move(child)};
}
// The wrapper matters as much as the type inside it: a double Add with this plain form is expected
// to be a call, while a float Add with the comparison form is not.
Attr qt(const QualType& type) { return il::QT<QualType>{type}; }
// The type belongs to the annotation and not to the operands: the Cmp rows pass int here and still
// expect a call for double operands.
Attr qtcc(const QualType& type) { return il::QTCC<QualType>{type, il::Comparison::LT}; }
Attr qtkind(const QualType& type) { return il::QTKind<QualType>{type, clang::CastKind::BitCast}; }
T var(const QualType& type) { return refVar(type, 1); }

// Expected to behave like the double it names, so the rules must look through a typedef.
const QualType doubleAlias = alias("real", doubleType);

TEST(ImplementByCCall, FloatingOperationsGoToTheLibrary) {
  struct Case {
    std::string name;
    T tree;
    bool byCall;
    bool byCall64;
  };
  // The second answer is true just in rows where the first is true as well. Cast counts with a
  // floating type on either side: int to double and double to int both expect true twice. A
  // floating operand alone is not enough, as Neg, Mod, the bare leaf and the rows with an
  // unsuitable annotation expect false.
  const std::vector<Case> cases{
      {"float Mul", binary(NodeLabel::Mul, qt(floatType32), var(floatType32), var(floatType32)),
       true, false},
      {"double Add", binary(NodeLabel::Add, qt(doubleType), var(doubleType), var(doubleType)), true,
       true},
      {"typedef of double Div",
       binary(NodeLabel::Div, qt(doubleAlias), var(doubleAlias), var(doubleAlias)), true, true},
      {"Cmp of a double left",
       binary(NodeLabel::Cmp, qtcc(intType), var(doubleType), var(doubleType)), true, true},
      {"Cmp of a float left", binary(NodeLabel::Cmp, qtcc(intType), var(floatType32), var(intType)),
       true, false},
      {"int Add", binary(NodeLabel::Add, qt(intType), var(intType), var(intType)), false, false},
      {"float Neg", unary(NodeLabel::Neg, qt(floatType32), var(floatType32)), false, false},
      {"float Mod", binary(NodeLabel::Mod, qt(floatType32), var(floatType32), var(floatType32)),
       false, false},
      {"float Add without a plain annotation",
       binary(NodeLabel::Add, qtcc(floatType32), var(floatType32), var(floatType32)), false, false},
      {"Cmp without a comparison annotation",
       binary(NodeLabel::Cmp, qt(intType), var(doubleType), var(doubleType)), false, false},
      {"Cast int to float", unary(NodeLabel::Cast, qtkind(floatType32), var(intType)), true, false},
      {"Cast float to int", unary(NodeLabel::Cast, qtkind(intType), var(floatType32)), true, false},
      {"Cast double to int", unary(NodeLabel::Cast, qtkind(intType), var(doubleType)), true, true},
      {"Cast int to double", unary(NodeLabel::Cast, qtkind(doubleType), var(intType)), true, true},
      {"Cast with a plain annotation", unary(NodeLabel::Cast, qt(doubleType), var(intType)), false,
       false},
      {"a double leaf", var(doubleType), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(implementFloatByCCall(c.tree), c.byCall) << c.name;
    EXPECT_EQ(implementFloat64ByCCall(c.tree), c.byCall64) << c.name;
  }
}

TEST(FixedRules, ConvertBitsAndBytes) {
  // Conversion to storage units rounds down: 12 / 8 gives 1, and 7 bits give 0 rather than an
  // error. The way back multiplies, so 3 units are 24 bits.
  EXPECT_EQ(storageSizeOf(BitSize{12}).unStorageSize, 1u);
  EXPECT_EQ(storageSizeOf(BitSize{16}).unStorageSize, 2u);
  EXPECT_EQ(storageSizeOf(BitSize{7}).unStorageSize, 0u);
  EXPECT_EQ(bitSize(StorageSize{3}).unBitSize, 24);
}

TEST(FixedRules, AcceptsIntToFloatFrom32And64Bits) {
  struct Case {
    QualType type;
    std::int64_t size;
    bool accepted;
  };
  // In these rows the width decides: 32 and 64 pass for the floating types they are tried with,
  // while 16 and 8 fail.
  const std::vector<Case> cases{{doubleType, 32, true},  {doubleType, 64, true},
                                {doubleType, 16, false}, {floatType32, 64, true},
                                {doubleAlias, 32, true}, {floatType32, 8, false}};
  for (const auto& c : cases)
    EXPECT_EQ(acceptedIntToFloat(c.type, BitSize{c.size}), c.accepted) << c.size;
  // A type that is not floating is a caller's error and not a false answer, even with the accepted
  // width of 32.
  expectInternalError([] { acceptedIntToFloat(intType, BitSize{32}); },
                      "internal error: acceptedIntToFloat: not a floating type");
}

TEST(FixedRules, RegisterValuePreservingBelowTheBoundOnly) {
  // The bound is exclusive: 15 bits are preserved, 16 are not.
  const RegisterPreservingSize bound{BitSize{16}};
  struct Case {
    std::int64_t size;
    bool bounded;
  };
  for (const Case c : std::vector<Case>{{8, true}, {15, true}, {16, false}, {32, false}}) {
    EXPECT_EQ(registerValuePreserving(bound, BitSize{c.size}), c.bounded) << c.size;
    // The neutral value preserves nothing, not even the 8 bits that the bound above lets through.
    EXPECT_FALSE(registerValuePreserving(notRegisterValuePreserving, BitSize{c.size})) << c.size;
  }
}

TEST(FixedRules, CallFrameFlagsFollowTheStyle) {
  struct Case {
    ParamCallFrameStyle style;
    bool permanent;
    bool store;
  };
  // A permanent frame also counts as stored, so the rows step down from both flags to store alone
  // to neither.
  const std::vector<Case> cases{{ParamCallFrameStyle::PermanentCallFrame, true, true},
                                {ParamCallFrameStyle::StoreCallFrame, false, true},
                                {ParamCallFrameStyle::PushCallFrame, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(permanentCallFrame(c.style), c.permanent) << common::show(c.style);
    EXPECT_EQ(storeCallFrame(c.style), c.store) << common::show(c.style);
  }
  EXPECT_EQ(ParamCallFrameStyle::StoreCallFrame, ParamCallFrameStyle::StoreCallFrame);
  EXPECT_NE(ParamCallFrameStyle::StoreCallFrame, ParamCallFrameStyle::PushCallFrame);
}

TEST(FixedRules, TheDefaultSmallShiftTypeIsUnsignedChar) {
  const auto type = defaultSmallShiftType();
  // Stops the test on an empty result, because the next lines dereference it.
  ASSERT_TRUE(type);
  EXPECT_TRUE(type->rawQualifiers.empty());
  // get_if yields null when the type holds another alternative, hence the second ASSERT before the
  // fields are read.
  const auto* part = std::get_if<Unsigned>(&type->rawTypePart);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size.unBitSize, 8);
  EXPECT_EQ(part->kind, clang::IntegerKind::IntegerUChar);
  EXPECT_EQ(part->ownName, std::nullopt);
}

TEST(NeutralValues, AnswerAbsentFalseOrEmpty) {
  const cg_state_test::TestOptions options{"any"};
  const auto types = test_target::testTypeConfig();
  const auto lookup = [](BitSize) { return std::optional<ConfigTypes<Target>::DataBuilder>{}; };
  // The same answers must come back for each size tried, zero included.
  for (const std::int64_t n : {0, 8, 16, 32}) {
    EXPECT_FALSE(noLiftParameterTree(var(intType)));
    EXPECT_FALSE(noRelocOperatorNarrow(BitSize{n}, n));
    EXPECT_FALSE(noCustomDataDirective<ConfigTypes<Target>::AsmInstr>(options, types, intType,
                                                                      BitSize{n}, lookup));
    EXPECT_FALSE(noDerefAddressSpaceConversion(options, common::options::Qualifier::Far));
    EXPECT_FALSE(noLoadConstAsRefStaticVar(types, doubleType));
    EXPECT_FALSE(noAcceptRegisterIndexAddressing(BitSize{n}, BitSize{n}));
    EXPECT_FALSE(noPromoteMemorySpace(types.memoryQualifierKey, intType, doubleType));
    // Applied in two steps: the options give a function, which is then called with a register
    // class.
    EXPECT_TRUE(noSpillRegAlts<cg::test_targets::PairClass>(options)(cg::test_targets::PairClass::S)
                    .empty());
  }
  EXPECT_EQ(noByReference().first, ByReference::NoByReference);
  EXPECT_FALSE(noByReference().second.functionPointerByReference(BitSize{32}));
  EXPECT_EQ(noFullIndexing.first, noScaleAddPtr);
  EXPECT_TRUE(noFullIndexing.second.empty());
  // Ties the named constants to their flags, so that swapping the two shrink constants would fail
  // here.
  EXPECT_EQ(shrinkIntSize, ShrinkIntSize{true});
  EXPECT_EQ(noShrinkIntSize, ShrinkIntSize{false});
  EXPECT_EQ(scaleAddPtr, ScaleAddPtr{true});
}

} // namespace
} // namespace vornale::translator::compiler::compiler_config_test
