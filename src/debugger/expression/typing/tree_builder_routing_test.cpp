#include "debugger/expression/typing/tree_builder_routing.hpp"

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_tree_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_routing_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::expression::Op;
using test::boolT;
using test::charT;
using test::constant;
using test::doubleT;
using test::enumT;
using test::int16Run;
using test::intPointer;
using test::intT;
using test::longT;
using test::made;
using test::nearIndex;
using test::pointerTo;
using test::structS;
using test::unsignedOf;
using test::variable;
using test::variableAddress;
using test::voidT;
using translator::clang::CastKind;
using translator::clang::IntegerKind;
using Attr = test::TreeAttr;
using T = test::TypedTree;

const DQT unsignedIntT = unsignedOf(16, IntegerKind::IntegerUInt);

const DQT& ptrdiffT() { return int16Run().typeSystem().ptrdiff_t_; }

T offset(T index, std::int64_t size) {
  return pattern::Cast(nearIndex, CastKind::IntegralCast,
                       pattern::Mul(nearIndex,
                                    pattern::Cast(nearIndex, CastKind::IntegralCast, index),
                                    constant(nearIndex, size)));
}

T toPtrdiff(T pointer) { return pattern::Cast(ptrdiffT(), CastKind::PointerToIntegral, pointer); }

T difference(T left, T right, std::int64_t size) {
  return pattern::Div(ptrdiffT(), pattern::Sub(ptrdiffT(), toPtrdiff(left), toPtrdiff(right)),
                      constant(ptrdiffT(), size));
}

std::expected<T, std::string> routed(Op op, const T& left, const T& right) {
  return routeBinaryOperator<Attr>(int16Run(), op, left, right);
}
std::expected<T, std::string> additive(Op op, const T& left, const T& right) {
  return buildAdditiveOperation<Attr>(int16Run(), op, left, right);
}

// --- Pointer arithmetic ---------------------------------------------------------

TEST(BuildAdditiveOperation, MovesPointersByElementsAndCountsElementsBetweenPointers) {
  const T p = variable(intPointer, 1);
  const T q = variable(intPointer, 2);
  const T u = variable(pointerTo(unsignedIntT), 3);
  const T two = constant(intT, 2);
  const T b = variable(boolT, 4);
  const T e = variable(enumT, 5);
  const T n = variable(longT, 6);
  const DQT named = test::alias("intp", intPointer);
  const T np = variable(named, 7);
  const T v = variable(pointerTo(voidT), 8);
  const T w = variable(pointerTo(voidT), 9);
  test::expectTyped(
      additive,
      {
          {"p + 2", Op::Add, p, two, pattern::Add(intPointer, p, offset(two, 2))},
          {"p - 2", Op::Sub, p, two, pattern::Sub(intPointer, p, offset(two, 2))},
          {"p - q", Op::Sub, p, q, difference(p, q, 2)},
          // Only the sizes of the pointees are compared.
          {"int* - unsigned int*", Op::Sub, p, u, difference(p, u, 2)},
          {"p + b", Op::Add, p, b, pattern::Add(intPointer, p, offset(b, 2))},
          {"p - e", Op::Sub, p, e, pattern::Sub(intPointer, p, offset(e, 2))},
          // The node keeps the typedef name.
          {"intp - n", Op::Sub, np, n, pattern::Sub(named, np, offset(n, 2))},
          // A void pointee has size 0: the evaluator meets the zero divisor.
          {"void* - void*", Op::Sub, v, w, difference(v, w, 0)},
          {"void* + 2", Op::Add, v, two, pattern::Add(pointerTo(voidT), v, offset(two, 0))},
      });
  const auto typed = additive(Op::Sub, np, n);
  ASSERT_TRUE(typed);
  EXPECT_EQ(common::show(il::nodeType(*typed)), "intp");
}

TEST(BuildAdditiveOperation, MovesMachineLocationsAsPlainAddresses) {
  const DQT registerType = longT;
  const T r = test::registerRead(registerType);
  const T two = constant(intT, 2);
  const T one = constant(intT, 1);
  const T rPlus2 = pattern::Add(registerType, r, two);
  const T a = test::addressLiteral(intPointer, 0x40);
  const T aMinus4 = pattern::Sub(intPointer, a, constant(intT, 4));
  const T half = pattern::LoadDouble<Attr>(doubleT, 1.5);
  const T p = variable(intPointer, 1);
  test::expectTyped(
      additive,
      {
          {"(r + 2) - 1", Op::Sub, rPlus2, one, pattern::Sub(registerType, rPlus2, one)},
          {"(r + 2) - 1.5", Op::Sub, rPlus2, half, pattern::Sub(registerType, rPlus2, half)},
          {"(r + 2) - p", Op::Sub, rPlus2, p, pattern::Sub(registerType, rPlus2, p)},
          {"(a - 4) + 1", Op::Add, aMinus4, one, pattern::Add(intPointer, aMinus4, one)},
          {"a + 1", Op::Add, a, one, pattern::Add(intPointer, a, one)},
          // A constant on the left is no location: the general rule decides.
          {"1 - (r + 2)", Op::Sub, one, rPlus2,
           pattern::Sub(longT, pattern::Cast(longT, CastKind::IntegralCast, one), rPlus2)},
      });
}

TEST(BuildAdditiveOperation, LeavesEveryOtherPairToTheGeneralRule) {
  const T p = variable(intPointer, 1);
  const T q = variable(intPointer, 2);
  const T cp = variable(pointerTo(charT), 3);
  const T lp = variable(pointerTo(longT), 4);
  const T s = variable(structS, 5);
  const T one = constant(intT, 1);
  const DQT arrayT =
      made(c::Array<TypeAnnotation>{c::ArraySizeConst{4}, c::ArraySizeModifier::ArrayNormal, intT});
  const std::string expected = "operands expected to be ";
  test::expectRefused(
      additive,
      {
          {"char* - long*", Op::Sub, cp, lp, "incompatible pointer types: char* and long*"},
          {"p + q", Op::Add, p, q,
           expected + "compatible with '+', but have types 'int*' and 'int*'"},
          {"p - 1.5", Op::Sub, p, pattern::LoadDouble<Attr>(doubleT, 1.5),
           expected + "compatible with '-', but have types 'int*' and 'double'"},
          {"p + s", Op::Add, p, s,
           expected + "compatible with '+', but have types 'int*' and 'struct S'"},
          {"array + 1", Op::Add, variable(arrayT, 6), one,
           expected + "compatible with '+', but have types 'int[4]' and 'int'"},
      });
  // Two integers: the general rule's sum.
  const T i = variable(intT, 7);
  EXPECT_EQ(additive(Op::Add, i, one), pattern::Add(intT, i, one));
}

TEST(BuildAdditiveOperation, AnyOtherOperatorIsAnInternalFailure) {
  EXPECT_EQ(internalErrorOf([] { additive(Op::Mul, constant(intT, 1), constant(intT, 2)); }),
            "Debugger/Expression/TreeBuilder:337-338: ctor");
}

// --- Routing ------------------------------------------------------------------

TEST(RouteBinaryOperator, SumsWithARegisterOrAnAddressLiteralOnTheRightAsAddresses) {
  const T x = variable(structS, 1);
  const T r = test::registerRead(longT);
  const DQT functionT =
      made(c::FunType<TypeAnnotation>{intT, {}, c::IsPrototyped{true}, c::IsVariadic{}, {}});
  const T f = test::addressLiteral(pointerTo(functionT), 0x80);
  const T a = test::addressLiteral(intPointer, 0x40);
  const T n = test::addressLiteral(longT, 0x44);
  test::expectTyped(
      routed, {
                  {"x + r", Op::Add, x, r, pattern::Add(longT, r, x)},
                  {"x + function address", Op::Add, x, f, pattern::Add(voidPointer<DQT>(), f, x)},
                  {"x + int address", Op::Add, x, a, pattern::Add(intPointer, a, x)},
                  {"x + numbered address", Op::Add, x, n, pattern::Add(longT, n, x)},
              });
}

TEST(RouteBinaryOperator, PutsThePointerFirstAndSendsEachOperatorToItsRule) {
  const T p = variable(intPointer, 1);
  const T two = constant(intT, 2);
  const T x = variable(intT, 2);
  const T a = variable(made(c::Array<TypeAnnotation>{c::ArraySizeConst{10},
                                                     c::ArraySizeModifier::ArrayNormal, intT}),
                       3);
  const auto aIndexed = buildSubscript<Attr>(int16Run(), a, x);
  ASSERT_TRUE(aIndexed);
  test::expectTyped(routed,
                    {
                        {"p + 2", Op::Add, p, two, pattern::Add(intPointer, p, offset(two, 2))},
                        {"2 + p", Op::Add, two, p, pattern::Add(intPointer, p, offset(two, 2))},
                        {"p - 2", Op::Sub, p, two, pattern::Sub(intPointer, p, offset(two, 2))},
                        {"x * 2", Op::Mul, x, two, pattern::Mul(intT, x, two)},
                        {"x < 2", Op::LT, x, two,
                         pattern::Cast(intT, translator::clang::CastKind::IntegralCast,
                                       pattern::Cmp(intT, il::Comparison::LT, x, two))},
                        {"a[x]", Op::Subscript, a, x, *aIndexed},
                        {"x[a]", Op::Subscript, x, a, *aIndexed},
                    });
  test::expectRefused(routed,
                      {
                          {"x[2]", Op::Subscript, x, two, "invalid types for array indexing"},
                          {"p[1.5]", Op::Subscript, p, pattern::LoadDouble<Attr>(doubleT, 1.5),
                           "invalid types for array indexing"},
                          {"Bang", Op::Bang, x, two, "'!' invalid types int and int"},
                      });
}

TEST(RouteBinaryOperator, TypesAssignmentsToPointersByThePointerArithmetic) {
  const T pAddress = variableAddress(intPointer, 1);
  const T p = pattern::Deref(intPointer, pAddress);
  const T q = variable(intPointer, 2);
  const T n = variable(intT, 3);
  const T xAddress = variableAddress(intT, 4);
  const T x = pattern::Deref(intT, xAddress);
  const T one = constant(intT, 1);
  test::expectTyped(
      routed, {
                  {"p += n", Op::AddAsg, p, n,
                   pattern::AddAsg(intPointer, intPointer, intPointer, pAddress, offset(n, 2))},
                  {"p -= n", Op::SubAsg, p, n,
                   pattern::SubAsg(intPointer, intPointer, intPointer, pAddress, offset(n, 2))},
                  // Between two pointers the undivided difference.
                  {"p -= q", Op::SubAsg, p, q,
                   pattern::SubAsg(intPointer, ptrdiffT(), ptrdiffT(), pAddress, toPtrdiff(q))},
                  {"x += 1", Op::AddAsg, x, one, pattern::AddAsg(intT, intT, intT, xAddress, one)},
                  {"x -= 1", Op::SubAsg, x, one, pattern::SubAsg(intT, intT, intT, xAddress, one)},
              });
  test::expectRefused(
      routed, {
                  {"p += q", Op::AddAsg, p, q,
                   "operands expected to be compatible with '+', but have types 'int*' and 'int*'"},
                  {"register += 1", Op::AddAsg, test::registerRead(intT), one, "invalid lvalue"},
              });
}

// --- Increment and decrement -----------------------------------------------------

struct IncDec {
  std::string name;
  IncDecPattern<Attr> pattern;
  Op op;
};

const IncDec incDecs[] = {
    {"x++", pattern::PostInc<Attr>, Op::Add},
    {"++x", pattern::PreInc<Attr>, Op::Add},
    {"x--", pattern::PostDec<Attr>, Op::Sub},
    {"--x", pattern::PreDec<Attr>, Op::Sub},
};

TEST(BuildIncDec, UpdatesTheObjectAtItsAddressWithTheOperandsType) {
  const T xAddress = variableAddress(intT, 1);
  const DQT named = test::alias("intp", intPointer);
  const T pAddress = variableAddress(named, 2);
  const T sAddress = variableAddress(structS, 3);
  const T element = *buildSubscript<Attr>(int16Run(), variable(intPointer, 4), variable(intT, 5));
  const auto elementAddress = std::get<1>(*il::matchDeref(element));
  struct Case {
    std::string name;
    T operand;
    DQT type;
    T updated;
  };
  const Case cases[] = {
      {"int", pattern::Deref(intT, xAddress), intT, xAddress},
      {"typedef pointer", pattern::Deref(named, pAddress), named, pAddress},
      {"field", pattern::FieldAccess(charT, pattern::Deref(structS, sAddress), 2, true), charT,
       pattern::FieldAccess(charT, sAddress, 2, true)},
      {"a[i]", element, intT, elementAddress},
  };
  for (const IncDec& form : incDecs)
    for (const Case& each : cases) {
      const auto built = buildIncDec<Attr>(int16Run(), form.pattern, form.op, each.operand);
      ASSERT_TRUE(built) << form.name << " " << each.name << ": " << built.error();
      EXPECT_EQ(*built, form.pattern(each.type, il::noPostIncIdentity, each.updated))
          << form.name << " " << each.name;
    }
  const auto pointer = buildIncDec<Attr>(int16Run(), pattern::PostInc<Attr>, Op::Add,
                                         pattern::Deref(named, pAddress));
  ASSERT_TRUE(pointer);
  EXPECT_EQ(common::show(il::nodeType(*pointer)), "intp");
}

TEST(BuildIncDec, RefusesOperandsOfOtherShapesAndOperandsThatDoNotAddOne) {
  const T s = variable(structS, 1);
  const T r = test::registerRead(structS);
  const T x = variable(intT, 2);
  struct Case {
    std::string name;
    T operand;
  };
  // A struct-typed register and a struct sum would fail the check: the
  // shape decides first.
  const Case shapes[] = {
      {"s.a.b", pattern::FieldAccess(intT, pattern::FieldAccess(structS, s, 0, false), 1, false)},
      {"register", r},
      {"constant", constant(intT, 3)},
      {"sum", pattern::Add(structS, r, x)},
      {"cast", pattern::Cast(intT, CastKind::NoOp, x)},
      {"field of a register", pattern::FieldAccess(intT, r, 0, false)},
  };
  for (const IncDec& form : incDecs)
    for (const Case& each : shapes) {
      const auto built = buildIncDec<Attr>(int16Run(), form.pattern, form.op, each.operand);
      ASSERT_FALSE(built) << form.name << " " << each.name;
      EXPECT_EQ(built.error(), "invalid lvalue") << form.name << " " << each.name;
    }
  const auto plus = buildIncDec<Attr>(int16Run(), pattern::PreInc<Attr>, Op::Add, s);
  ASSERT_FALSE(plus);
  EXPECT_EQ(plus.error(),
            "operands expected to be compatible with '+', but have types 'struct S' and 'int'");
  const auto minus = buildIncDec<Attr>(int16Run(), pattern::PreDec<Attr>, Op::Sub, s);
  ASSERT_FALSE(minus);
  EXPECT_EQ(minus.error(),
            "operands expected to be compatible with '-', but have types 'struct S' and 'int'");
}

TEST(SharedAnnotations, AreTheRunsPtrdiffTypeAndTheIntConstantOne) {
  const SharedAnnotations& shared = int16Run().sharedAnnotations();
  EXPECT_EQ(shared.ptrdiff, il::QT<DQT>{ptrdiffT()});
  EXPECT_EQ(shared.pointerToPtrdiff, (il::QTKind<DQT>{ptrdiffT(), CastKind::PointerToIntegral}));
  EXPECT_EQ(shared.intOne, (il::AttrExpr<DQT>{intT, translator::expr::Value{1}}));
  const TreeBuilderEnv copy = int16Run();
  EXPECT_EQ(&copy.sharedAnnotations(), &shared);
}

} // namespace
} // namespace tree_builder_routing_test
} // namespace vornale::debugger::expression
