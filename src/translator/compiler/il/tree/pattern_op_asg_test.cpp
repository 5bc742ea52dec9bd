#include "translator/compiler/il/tree/pattern_op_asg.hpp"

#include "translator/compiler/il/tree/tree_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::op_asg_test {
namespace {

using namespace tree_test;

const TargetTypeConfig<NoAnnotation> config = twoMemoryConfig();
const T b = constant(intType, 5);
const T probeLeft = constant(intType, 7);
const T probeRight = constant(intType, 8);
const QualType probeType = charType;
const QualType indexLong = longType;
const QualType indexShort = shortType;

const QualType pointerToInt = pointerTo(intType);
const QualType pointerToNearInt = pointerTo(plain(intPart, {Qualifier::Near}));
const QualType pointerToVolatile = pointerTo(volatileInt);
const QualType longDouble64 = floatOf(64, clang::FloatKind::FloatingPointLongDouble);
const QualType longDouble80 = floatOf(80, clang::FloatKind::FloatingPointLongDouble);

QualType volatileOf(const QualType& type) { return addQualifier(Qualifier::Volatile, type); }

struct Expected {
  // The node that the base builder should make of probeType, probeLeft and
  // probeRight.
  T builtNode;
  QualType operationType;
  std::optional<std::pair<QualType, QualType>> assignmentTypes;
  T target;
  T right;
  bool postfix;
};

struct Case {
  std::string name;
  T node;
  Expected expected;
};

T addNode() { return pattern::Add<Attr>(probeType, probeLeft, probeRight); }
T subNode() { return pattern::Sub<Attr>(probeType, probeLeft, probeRight); }
T addPtrNode() { return pattern::AddPtr<Attr>(probeType, std::nullopt, probeLeft, probeRight); }
T subPtrNode() { return pattern::SubPtr<Attr>(probeType, probeLeft, probeRight); }

Case compound(std::string name, T node, T built, QualType operationType,
              std::pair<QualType, QualType> assignmentTypes, T target) {
  return {std::move(name),
          std::move(node),
          {std::move(built), std::move(operationType), std::move(assignmentTypes),
           std::move(target), b, false}};
}

Case incDec(std::string name, T node, T built, QualType type, T target, T right, bool postfix) {
  return {std::move(name),
          std::move(node),
          {std::move(built), std::move(type), std::nullopt, std::move(target), std::move(right),
           postfix}};
}

std::vector<Case> cases() {
  const T a = refVar(intType, 1);
  // Pointer to volatile int, the pointer type and the pointee each behind a
  // typedef.
  const T viaPointerTypedef = refVar(alias("vip", pointerToVolatile), 2);
  const T viaPointeeTypedef = refVar(pointerTo(alias("vint", volatileInt)), 3);
  const T plainPointer = refVar(pointerToInt, 4);
  const QualType pointerTypedef = alias("ip", pointerToNearInt);
  const PostIncIdentity site{9};
  const auto operand = [](const QualType& type) { return refVar(type, 5); };
  return {
      compound("AddAsg", pattern::AddAsg<Attr>(intType, intType, intType, a, b), addNode(), intType,
               {intType, intType}, a),
      compound(
          "AddPtrAsg through a pointer typedef",
          pattern::AddPtrAsg<Attr>(pointerToVolatile, longType, shortType, viaPointerTypedef, b),
          addPtrNode(), volatileOf(pointerToVolatile), {longType, shortType}, viaPointerTypedef),
      compound("AddPtrAsg through a pointee typedef",
               pattern::AddPtrAsg<Attr>(pointerToInt, pointerToInt, intType, viaPointeeTypedef, b),
               addPtrNode(), volatileOf(pointerToInt), {pointerToInt, intType}, viaPointeeTypedef),
      compound("SubAsg over a pointer to non-volatile",
               pattern::SubAsg<Attr>(pointerToInt, pointerToInt, intType, plainPointer, b),
               subNode(), pointerToInt, {pointerToInt, intType}, plainPointer),
      compound("ShrAsg", pattern::ShrAsg<Attr>(intType, charType, longType, a, b),
               pattern::Shr<Attr>(probeType, probeLeft, probeRight), intType, {charType, longType},
               a),
      compound("SubPtrAsg", pattern::SubPtrAsg<Attr>(pointerToInt, pointerToInt, intType, a, b),
               subPtrNode(), pointerToInt, {pointerToInt, intType}, a),
      incDec("PreInc on int", pattern::PreInc<Attr>(intType, site, operand(intType)), addNode(),
             intType, operand(intType), constant(intType, 1), false),
      incDec("PostDec on double", pattern::PostDec<Attr>(doubleType, site, operand(doubleType)),
             subNode(), doubleType, operand(doubleType), pattern::LoadDouble<Attr>(doubleType, 1.0),
             true),
      incDec("PostDec on a 64-bit long double",
             pattern::PostDec<Attr>(longDouble64, site, operand(longDouble64)), subNode(),
             longDouble64, operand(longDouble64), pattern::LoadDouble<Attr>(longDouble64, 1.0),
             true),
      incDec("PostInc on float", pattern::PostInc<Attr>(floatType32, site, operand(floatType32)),
             addNode(), floatType32, operand(floatType32),
             pattern::LoadFloat<Attr>(floatType32, 1.0f), true),
      incDec("PreInc on an 80-bit float",
             pattern::PreInc<Attr>(longDouble80, site, operand(longDouble80)), addNode(),
             longDouble80, operand(longDouble80), constant(longDouble80, 1), false),
      incDec("PostInc on a pointer",
             pattern::PostInc<Attr>(pointerToInt, site, operand(pointerToInt)), addPtrNode(),
             pointerToInt, operand(pointerToInt), constant(indexLong, 1), true),
      incDec("PreDec on a typedef of a pointer to Near",
             pattern::PreDec<Attr>(pointerTypedef, site, operand(pointerTypedef)), subPtrNode(),
             pointerTypedef, operand(pointerTypedef), constant(indexShort, 1), false),
  };
}

TEST(OpAsg, TakesEachFormApartIntoItsBaseOperation) {
  for (const Case& c : cases()) {
    const auto result = opAsg(config, c.node);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->baseBuilder(probeType, probeLeft, probeRight), c.expected.builtNode)
        << c.name;
    EXPECT_EQ(result->operationType, c.expected.operationType) << c.name;
    EXPECT_EQ(result->assignmentTypes, c.expected.assignmentTypes) << c.name;
    EXPECT_EQ(result->target, c.expected.target) << c.name;
    EXPECT_EQ(result->right, c.expected.right) << c.name;
    EXPECT_EQ(result->postfix, c.expected.postfix) << c.name;
  }
}

TEST(OpAsg, IsAbsentForOtherNodesAndOtherAnnotations) {
  const T a = refVar(intType, 1);
  const std::vector<std::pair<std::string, T>> others = {
      {"AddAsg annotated QT", Binary<Attr>{NodeLabel::AddAsg, QT<QualType>{intType}, a, b}},
      {"PreInc annotated QT", Unary<Attr>{NodeLabel::PreInc, QT<QualType>{intType}, a}},
      {"CmpPreDec", pattern::CmpPreDec<Attr>(intType, Comparison::GT, PostIncIdentity{1}, a, b)},
      {"Store", pattern::Store<Attr>(intType, a, b)},
      {"a leaf", a},
  };
  for (const auto& [name, node] : others)
    EXPECT_FALSE(opAsg(config, node).has_value()) << name;
}

TEST(OpAsg, ATargetWithoutTypeFailsTheCall) {
  const T clean =
      pattern::StackCleanupSoft<Attr>(common::StorageSize{0}, common::StorageSize{0}, {});
  expectInternalError(
      [&] { opAsg(config, pattern::MulAsg<Attr>(intType, intType, intType, clean, b)); },
      "internal error: no type of stack clean");
}

} // namespace
} // namespace vornale::translator::compiler::il::op_asg_test
