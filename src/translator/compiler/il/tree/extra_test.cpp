/*
 * Checks the tree queries on small hand-built trees and compares the results by tree equality. The
 * cases share one variable and two constants. Queries that depend on the target take a
 * configuration of callbacks: one configuration accepts constant indexes by the memory qualifier
 * of the pointee, the other reports a failure from whichever callback is called. Cases kept in
 * tables carry a name that is printed on a mismatch, and the run goes on to the next row.
 */
#include "translator/compiler/il/tree/extra.hpp"

#include "translator/compiler/il/tree/tree_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::extra_test {
namespace {

using namespace tree_test;
using clang::CastKind;
using Kind = LValueKind<VarIdent>;

// The variable has identifier 1 and the constants have the values 2 and 3, so an operand handed
// back in the wrong place compares unequal.
const T v = refVar(intType, 1);
const T i = constant(intType, 2);
const T j = constant(intType, 3);

T deref(const QualType& type, T operand) { return pattern::Deref<Attr>(type, std::move(operand)); }
T cast(const QualType& type, CastKind kind, T operand) {
  return pattern::Cast<Attr>(type, kind, std::move(operand));
}
T field(T operand, std::int64_t n, const QualType& type = intType) {
  return pattern::FieldAccess<Attr>(type, std::move(operand), n, false);
}

TEST(FieldAccessChains, ListOutermostFirstOverTheirBase) {
  const T inner = field(v, 1);
  const T middle = field(inner, 2);
  const T outer = field(middle, 3);
  // The walk goes from access 3 through 2 to 1, so the trail is {3, 2, 1} over v; the drill-down
  // stops one step earlier, at access 1.
  const auto [trail, base] = fieldAccessTrail(outer);
  EXPECT_EQ(trail, (std::vector<T>{outer, middle, inner}));
  EXPECT_EQ(base, v);
  EXPECT_EQ(drillDownFieldAccess(outer), inner);

  const auto [none, itself] = fieldAccessTrail(v);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(itself, v);
  EXPECT_EQ(drillDownFieldAccess(v), v);
}

TEST(TreeQueries, SignednessChange) {
  const std::vector<std::pair<std::string, T>> unsafe = {
      {"Shr", pattern::Shr<Attr>(intType, v, i)},
      {"Div", pattern::Div<Attr>(intType, v, i)},
      {"Mod", pattern::Mod<Attr>(intType, v, i)},
      {"Cmp", pattern::Cmp<Attr>(intType, Comparison::LT, v, i)},
      {"Cast", cast(unsignedInt, CastKind::IntegralCast, v)},
      {"ShlAsg", pattern::ShlAsg<Attr>(intType, intType, intType, v, i)},
      {"ShrAsg", pattern::ShrAsg<Attr>(intType, intType, intType, v, i)},
      {"DivAsg", pattern::DivAsg<Attr>(intType, intType, intType, v, i)},
      {"ModAsg", pattern::ModAsg<Attr>(intType, intType, intType, v, i)},
  };
  for (const auto& [name, tree] : unsafe)
    EXPECT_FALSE(safeSignednessChange(tree)) << name;
  // The second row builds its node by hand: matchCmp wants the QTCC annotation, so a Cmp label
  // with a plain QT does not count as a comparison. The third row has its right shift below an
  // Add, and the root alone is asked.
  const std::vector<std::pair<std::string, T>> safe = {
      {"Shl", pattern::Shl<Attr>(intType, v, i)},
      {"Cmp annotated QT", Binary<Attr>{NodeLabel::Cmp, QT<QualType>{intType}, v, i}},
      {"Shr below the root", pattern::Add<Attr>(intType, pattern::Shr<Attr>(intType, v, i), j)},
  };
  for (const auto& [name, tree] : safe)
    EXPECT_TRUE(safeSignednessChange(tree)) << name;
}

TEST(TreeQueries, SideEffectsAndVolatileReads) {
  EXPECT_FALSE(sideEffect(deref(intType, v)));
  EXPECT_TRUE(sideEffect(deref(volatileInt, v)));
  EXPECT_FALSE(sideEffect(pattern::Add<Attr>(intType, pattern::Store<Attr>(intType, v, i), j)));
  EXPECT_TRUE(hasSideEffect(pattern::Add<Attr>(
      intType, j, pattern::Neg<Attr>(intType, pattern::Store<Attr>(intType, v, i)))));
  EXPECT_FALSE(hasSideEffect(pattern::Add<Attr>(intType, deref(intType, v), j)));

  // The operand's type decides, not the read's.
  const T volatileAddress = refVar(alias("vint", volatileInt), 4);
  EXPECT_TRUE(hasVolatileRead(pattern::Add<Attr>(intType, j, deref(intType, volatileAddress))));
  // sideEffect answers true for this same tree above, because it tests the type of the read; here
  // the address v is a plain int, so the answer is false.
  EXPECT_FALSE(hasVolatileRead(deref(volatileInt, v)));
}

TEST(TreeQueries, Constants) {
  const QualType enumType = plain(Enum<NoAnnotation>{
      Tag{TagIdent{1}, "colour"}, {EnumConst{"red", expr::Value{4}}}, std::nullopt});
  const T red = pattern::RefEnumConst<Attr>(enumType, EnumConst{"red", expr::Value{4}});
  EXPECT_TRUE(isLoadConst(red));
  EXPECT_TRUE(isLoadConst(i));
  EXPECT_FALSE(isLoadConst(v));
  // The constant keeps the enumeration type of the reference and does not turn into an int.
  EXPECT_EQ(toLoadConst(red), constant(enumType, 4));
  EXPECT_EQ(toLoadConst(i), i);
  EXPECT_EQ(toLoadConst(v), v);

  const QualType pointer = pointerTo(intType);
  EXPECT_EQ(
      skipIntegralToPointer(cast(pointer, CastKind::IntegralToPointer, constant(longType, 16))),
      constant(pointer, 16));
  const T overVariable = cast(pointer, CastKind::IntegralToPointer, v);
  EXPECT_EQ(skipIntegralToPointer(overVariable), overVariable);
}

// Index addressing is accepted for pointers into Near; the register form is
// never asked for in these trees.
TreeQueryConfig<Attr> nearIndexing() {
  return {statedSize,
          [](const QualType& type) {
            // A type that is no pointer is refused as well, which decides the int members among
            // the lvalue cases.
            const auto pointee = pointerToType(type);
            return pointee && typeMemory(*pointee) == Qualifier::Near;
          },
          [](const QualType&, const T&) -> bool {
            ADD_FAILURE() << "register index asked";
            return false;
          }};
}

// A configuration that must not be asked.
TreeQueryConfig<Attr> unasked() {
  // ADD_FAILURE does not end the function, so each callback still has to return a value and the
  // query runs on to its end.
  return {[](std::string_view, const QualType&) -> common::BitSize {
            ADD_FAILURE() << "typeSize asked";
            return {};
          },
          [](const QualType&) -> bool {
            ADD_FAILURE() << "index asked";
            return false;
          },
          [](const QualType&, const T&) -> bool {
            ADD_FAILURE() << "register index asked";
            return false;
          }};
}

TEST(TreeQueries, SignChangingCasts) {
  const TreeQueryConfig<Attr> config = nearIndexing();
  const T toUnsigned = cast(unsignedInt, CastKind::IntegralCast, v);
  EXPECT_EQ(skipSignChangeCast(config, toUnsigned), v);
  const auto found = signChangingCast(config, toUnsigned);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first(j), cast(unsignedInt, CastKind::IntegralCast, j));

  const QualType longLong = signedOf(64, clang::IntegerKind::IntegerLongLong);
  // Each row fails one condition: size, kind or integral operand. Kind and operand are tested
  // before the size, so the last two rows are settled without typeSize.
  const std::vector<std::pair<std::string, T>> kept = {
      {"to a larger long long", cast(longLong, CastKind::IntegralCast, v)},
      {"of another kind", cast(unsignedInt, CastKind::BitCast, v)},
      {"of a floating operand", cast(unsignedInt, CastKind::IntegralCast, refVar(floatType32, 2))},
  };
  for (const auto& [name, tree] : kept)
    EXPECT_EQ(skipSignChangeCast(config, tree), tree) << name;
}

TEST(SimpleValues, LValues) {
  const QualType nearInt = plain(intPart, {Qualifier::Near});
  const QualType farInt = plain(intPart, {Qualifier::Far});
  const T array = refVar(arrayOf(ArraySizeConst{4}, nearInt), 7);
  const T farArray = refVar(arrayOf(ArraySizeConst{4}, farInt), 8);
  // The index is a constant, so acceptIndexAddressing decides. For the Near pointee the decay is
  // stepped through and variable 7 answers. For the Far pointee below, the constant index is
  // dropped, the bare decay remains, and no rule answers for it.
  const T nearElement = pattern::AddPtr<Attr>(pointerTo(nearInt), std::nullopt,
                                              pattern::Decay<Attr>(pointerTo(nearInt), array), i);
  const T farElement = pattern::AddPtr<Attr>(pointerTo(farInt), std::nullopt,
                                             pattern::Decay<Attr>(pointerTo(farInt), farArray), i);
  const T pointerVar = refVar(pointerTo(nearInt), 9);
  const Kind var1 = LValueVarIdent<VarIdent>{VarIdent{1}};
  // In the member rows the configuration is asked about the member's type. With a pointer into
  // Near the read is stepped over and variable 9 answers; with int the read goes back through
  // lvalueSimple, which refuses it when volatile and finds variable 9 when not.
  const struct {
    std::string name;
    T tree;
    std::optional<Kind> expected;
  } cases[] = {
      {"a variable", v, var1},
      {"a volatile variable", refVar(volatileInt, 1), std::nullopt},
      {"a read of a variable", deref(intType, v), var1},
      {"a volatile read", deref(volatileInt, v), std::nullopt},
      {"a read through a read", deref(intType, deref(pointerTo(intType), v)), std::nullopt},
      {"an accepted element of a local array", deref(nearInt, nearElement),
       Kind{LValueVarIdent<VarIdent>{VarIdent{7}}}},
      {"a refused element of a local array", deref(farInt, farElement), std::nullopt},
      {"a constant address", constant(pointerTo(intType), 64), Kind{LValueConstPtr{}}},
      {"a constant cast to an address",
       cast(pointerTo(intType), CastKind::IntegralToPointer, constant(intType, 64)),
       Kind{LValueConstPtr{}}},
      {"an accepted element at a constant address",
       pattern::AddPtr<Attr>(pointerTo(nearInt), std::nullopt, constant(pointerTo(nearInt), 64), i),
       Kind{LValueConstPtr{}}},
      // An accepted member's type lets the volatile read of the base go.
      {"an accepted member through a volatile read",
       field(deref(volatileInt, pointerVar), 0, pointerTo(nearInt)),
       Kind{LValueVarIdent<VarIdent>{VarIdent{9}}}},
      {"a refused member through a volatile read", field(deref(volatileInt, pointerVar), 0),
       std::nullopt},
      {"a refused member through a read", field(deref(intType, pointerVar), 0),
       Kind{LValueVarIdent<VarIdent>{VarIdent{9}}}},
      {"a member of a member of a variable", field(field(v, 1), 2), var1},
  };
  const TreeQueryConfig<Attr> config = nearIndexing();
  for (const auto& c : cases)
    EXPECT_EQ(lvalueSimple(config, c.tree), c.expected) << c.name;
}

TEST(SimpleValues, AConstantOffsetFromAVariableNeedsNoQuestion) {
  // v is not a read, so the indexing rule for subtractions does not apply: the constant 2 is
  // dropped and v answers as variable 1.
  const T before = pattern::SubPtr<Attr>(pointerTo(intType), v, i);
  EXPECT_EQ(lvalueSimple(unasked(), before), Kind{LValueVarIdent<VarIdent>{VarIdent{1}}});
}

TEST(SimpleValues, RValues) {
  const TreeQueryConfig<Attr> config = nearIndexing();
  const T function = pattern::RefFun<Attr>(intType, 3);
  EXPECT_TRUE(rvalueSimple(config, i));
  EXPECT_TRUE(rvalueSimple(config, deref(intType, function)));
  // rvalueSimple takes off the outer read and lvalueSimple the inner one, which leaves v. With a
  // third read, as in the next check, the remaining address is still a read and no rule answers.
  EXPECT_TRUE(rvalueSimple(config, deref(intType, deref(pointerTo(intType), v))));
  EXPECT_FALSE(rvalueSimple(config, deref(intType, deref(intType, deref(pointerTo(intType), v)))));
  EXPECT_FALSE(rvalueSimple(config, v));
}

TEST(Addresses, SplitIntoBaseAndOffsets) {
  const T base = refVar(pointerTo(intType), 5);
  const QualType pointer = pointerTo(intType);
  {
    // The walk meets j in the addition before i in the subtraction, and the reversed copy gives
    // {i, j}. The subtracted offset is listed like an added one, without its sign.
    const auto [found, offsets] = underlyingAdrExpr(
        pattern::AddPtr<Attr>(pointer, std::nullopt, pattern::SubPtr<Attr>(pointer, base, i), j));
    EXPECT_EQ(found, base);
    EXPECT_EQ(offsets, (std::vector<T>{i, j}));
  }
  {
    const T array = refVar(arrayOf(ArraySizeConst{4}, intType), 6);
    const auto [found, offsets] = underlyingAdrExpr(
        pattern::AddPtr<Attr>(pointer, std::nullopt, pattern::Decay<Attr>(pointer, array), i));
    EXPECT_EQ(found, array);
    EXPECT_EQ(offsets, std::vector<T>{i});
  }
  {
    // A cast directly below a decay ends the walk, so the base is the cast and not the variable
    // under it.
    const T belowDecay = cast(arrayOf(ArraySizeConst{4}, intType), CastKind::NoOp, base);
    const auto [found, offsets] = underlyingAdrExpr(pattern::Decay<Attr>(pointer, belowDecay));
    EXPECT_EQ(found, belowDecay);
    EXPECT_TRUE(offsets.empty());
  }
  {
    // The offset outside the access is kept, the access ends the walk at its operand, and the
    // field number does not appear in the result.
    const auto [found, offsets] =
        underlyingAdrExpr(pattern::AddPtr<Attr>(pointer, std::nullopt, field(base, 1), i));
    EXPECT_EQ(found, base);
    EXPECT_EQ(offsets, std::vector<T>{i});
  }
}

TEST(Calls, NameTheirFunctionWhenCalledDirectly) {
  const T direct = pattern::Call<Attr>(intType, NoHidden{}, std::nullopt,
                                       pattern::RefFun<Attr>(intType, 42), {i});
  EXPECT_EQ(callFdecl(direct), std::optional<int>{42});
  // The called tree is a read of a pointer variable and no RefFun, so the answer is empty; a tree
  // that is no call at all is an internal error instead.
  const T throughPointer = pattern::Call<Attr>(intType, NoHidden{}, std::nullopt,
                                               deref(intType, refVar(pointerTo(intType), 3)), {});
  EXPECT_EQ(callFdecl(throughPointer), std::nullopt);
  expectInternalError([] { callFdecl(v); }, "internal error: callFdecl: not a call node");
}

} // namespace
} // namespace vornale::translator::compiler::il::extra_test
