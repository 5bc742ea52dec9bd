/*
 * Types short expressions against one shared test program and compares the outcome with a whole
 * expected tree or an exact message. Expected trees are written out node by node, taken from the
 * typing of a simpler text, or made by calling a lower rule directly, which then checks the choice
 * of rule and not its inner work. The program is first used without a value history to find the
 * types of two history entries, and the context holding those entries then serves the tests. The
 * last test types chains of maximal length on a small stack.
 */
#include "debugger/expression/typing/tree_builder_operators.hpp"

#include "common/show.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/expression/typing/tree_builder_compound_assignment.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "debugger/expression/typing/tree_builder_pointer.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_operators_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using A = ExpressionAttribute;
using common::expression::Op;
using translator::clang::CastKind;
using translator::target::nut::Reg;

using test::parsedText;

// Takes the context as a parameter because types are needed from withoutHistory before the context
// with the history exists.
TreeResult typeIn(const EvalContext<Reg>& context, std::string_view text) {
  return test::typeText(context, text);
}

// Supplies the types for the history entries. It has to be separate from context(), which cannot
// be called while its own static is being initialised.
const EvalContext<Reg> withoutHistory{{}, test::operatorProgram(), globalContext()};

// The history: $1 the address of a function as a pointer to it, $2 an
// address as an int *.
const EvalContext<Reg>& context() {
  // Made on the first call and then shared, so the same history and symbols serve every test that
  // asks for them.
  static const EvalContext<Reg> made = [] {
    // The result is dereferenced without a test, so the name passed in must be one the test
    // program declares.
    const auto typeOf = [](std::string_view name) {
      return il::nodeType(*typeIn(withoutHistory, name));
    };
    const auto address = [](std::uint64_t at) {
      return FullAddress{Address{at}, MemoryKind::Data, std::nullopt};
    };
    ValueHistory<Reg> history{
        {1,
         std::make_shared<const Value<Reg, DQT>>(AddressValue<DQT>{typeOf("fp"), address(0x300)})},
        {2,
         std::make_shared<const Value<Reg, DQT>>(AddressValue<DQT>{typeOf("p"), address(0x310)})},
    };
    // Reuses the debug information of withoutHistory, so the types stored in the history come from
    // the same program as the types of later expressions.
    return EvalContext<Reg>{std::move(history), withoutHistory.debugInfo, globalContext()};
  }();
  return made;
}

// For tests that call a rule directly instead of going through text, and for those that need the
// target's own types such as int_ and size_t.
const TreeBuilderEnv& env() {
  static const TreeBuilderEnv made(test::nutTarget(), context());
  return made;
}

TreeResult typeText(std::string_view text) { return typeIn(context(), text); }

// A text that fails to type marks the test as failed but still gives a tree, a void constant, so
// building the table of expectations can go on without dereferencing an empty result.
ExpressionTree typed(std::string_view text) {
  TreeResult tree = typeText(text);
  // The streamed operands are evaluated only when the check fails, so error() is not called on a
  // result that holds a tree.
  EXPECT_TRUE(tree) << text << ": " << tree.error();
  return tree ? *tree : pattern::LoadConst<A>(voidType(), translator::expr::Value{0});
}

DQT typeOf(std::string_view text) { return il::nodeType(typed(text)); }

// The address below an object's Deref.
ExpressionTree addressOf(std::string_view text) {
  // The match is used without a test, so the text must type as an object in memory, such as "g" or
  // "arr[1]". A value like "g + 1" has no Deref to take apart.
  const ExpressionTree object = typed(text);
  return std::get<1>(*il::matchDeref(object));
}

// Writes the cast out as a node instead of calling the conversion code, so an expectation built
// with it does not depend on the conversions being tested.
ExpressionTree castTo(const DQT& type, CastKind kind, ExpressionTree tree) {
  return il::Unary<A>{il::NodeLabel::Cast, il::QTKind<DQT>{type, kind}, std::move(tree)};
}

// Joins the operands exactly as given, under the type given. A conversion the code adds or leaves
// out therefore shows up as a difference between the trees.
ExpressionTree binary(il::NodeLabel label, const DQT& type, ExpressionTree left,
                      ExpressionTree right) {
  return il::Binary<A>{label, il::QT<DQT>{type}, std::move(left), std::move(right)};
}

struct Refused {
  std::string text;
  std::string message;
};

// The message is compared in full, not by a fragment. ASSERT leaves only this function, so after a
// text that types unexpectedly the rest of the list is skipped while the calling test continues.
void expectRefused(const std::vector<Refused>& cases) {
  for (const Refused& each : cases) {
    const TreeResult result = typeText(each.text);
    ASSERT_FALSE(result) << each.text;
    EXPECT_EQ(result.error(), each.message) << each.text;
  }
}

struct Typed {
  std::string text;
  ExpressionTree expected;
};

// Compares complete trees, so a wrong label, type or cast at any depth fails the row, not just a
// wrong type at the top.
void expectTyped(const std::vector<Typed>& cases) {
  for (const Typed& each : cases) {
    const TreeResult result = typeText(each.text);
    ASSERT_TRUE(result) << each.text << ": " << result.error();
    EXPECT_EQ(*result, each.expected) << each.text;
  }
}

// The start of the message; a row appends the quoted type of its operand.
const std::string scalarExpected = "operand expected to be scalar type, but has type ";

// --- Unary operators --------------------------------------------------------

TEST(UnaryOperators, RefuseOperandsOfTheWrongKind) {
  // The rows for "*" cover its two refusals: p must be a pointer at all, and then its pointee must
  // be neither void nor a function. A register has a message of its own under "&", while under
  // "++" it is simply an invalid lvalue.
  expectRefused({
      {"*vp", "cannot dereference to value of type 'void', scalar, record or array type required"},
      {"*fp", "cannot dereference to value of type 'int ()(void)', scalar, record or array type "
              "required"},
      // An array is no pointer here.
      {"*arr", "'*' operator applied to non-pointer type: int[4]"},
      {"*g", "'*' operator applied to non-pointer type: int"},
      {"&5", "& applied to non-lvalue"},
      {"&(g + 1)", "& applied to non-lvalue"},
      {"&$a", "& cannot be applied to a register"},
      {"-p", "operand expected to be arithmetic type, but has type 'int*'"},
      {"+s1", "operand expected to be arithmetic type, but has type 'struct S'"},
      {"~d", "operand expected to be integer type, but has type 'double'"},
      {"!s1", scalarExpected + "'struct S'"},
      {"++5", "invalid lvalue"},
      {"$a++", "invalid lvalue"},
  });
}

// An unknown name under any operator is the name's message.
TEST(UnaryOperators, ReportTheOperandsFailureFirst) {
  // In "-~foo" the message passes through two operators unchanged, which shows that no level adds
  // to it or replaces it. "sizeof" is in the list because it accepts any type but still needs an
  // operand that types.
  expectRefused({{"!!foo", "unknown symbol: foo"},
                 {"*foo", "unknown symbol: foo"},
                 {"&foo", "unknown symbol: foo"},
                 {"sizeof foo", "unknown symbol: foo"},
                 {"-~foo", "unknown symbol: foo"}});
}

TEST(UnaryOperators, TypeDereferenceAndAddressOf) {
  // The same tree serves as the operand inside "*p" and as the whole result of "&*p", where no
  // trace of the Deref may remain.
  const ExpressionTree p = typed("p");
  expectTyped({
      {"*p", pattern::Deref<A>(typeOf("g"), p)},
      // The typedef of int * is looked through; the pointee is as written.
      {"*ip", pattern::Deref<A>(typeOf("g"), typed("ip"))},
      {"*cp", pattern::Deref<A>(*c::pointerToType(typeOf("cp")), typed("cp"))},
      {"&g", addressOf("g")},
      {"&*p", p},
      {"&arr[1]", addressOf("arr[1]")},
  });
  // The expected tree for "*cp" takes its type from pointerToType, as the code does, so a lost
  // qualifier would go unseen there. The printed type checks it independently.
  EXPECT_EQ(common::show(typeOf("*cp")), "int const");
}

TEST(UnaryOperators, PromoteTheOperandsOfSignAndBitwiseNot) {
  // Only operands narrower than int or double gain a cast: c and b become int and the float
  // constant a double, whereas g and d are already of their promoted type and stay bare.
  const DQT& intType = env().typeSystem().int_;
  const auto toInt = [&](std::string_view text) {
    return castTo(intType, CastKind::IntegralCast, typed(text));
  };
  const ExpressionTree toDouble = castTo(internalDouble(), CastKind::FloatingCast, typed("1.5f"));
  expectTyped({
      {"-c", pattern::Neg<A>(intType, toInt("c"))},
      {"-1.5f", pattern::Neg<A>(internalDouble(), toDouble)},
      {"-g", pattern::Neg<A>(typeOf("g"), typed("g"))},
      {"-d", pattern::Neg<A>(typeOf("d"), typed("d"))},
      {"~c", pattern::Not<A>(intType, toInt("c"))},
      {"~b", pattern::Not<A>(intType, toInt("b"))},
      // Unary plus is the promoted operand itself.
      {"+c", toInt("c")},
      {"+g", typed("g")},
  });
}

// "!" is an int over its operand as typed, whatever the scalar.
TEST(UnaryOperators, GiveLogicalNotTheTypeInt) {
  // In "!!d" the outer operand is already an int from the inner "!", while d itself remains a
  // double with no cast.
  const DQT& intType = env().typeSystem().int_;
  expectTyped({
      {"!p", pattern::LNot<A>(intType, typed("p"))},
      {"!1.5f", pattern::LNot<A>(intType, typed("1.5f"))},
      {"!c", pattern::LNot<A>(intType, typed("c"))},
      {"!!d", pattern::LNot<A>(intType, pattern::LNot<A>(intType, typed("d")))},
  });
  EXPECT_EQ(common::show(typeOf("!p")), common::show(intType));
}

TEST(UnaryOperators, MeasureTheOperandsTypeWithoutCheckingIt) {
  // The node holds both the measured type and the operand. For arr the type has to stay the array
  // type; had it decayed, the size would be that of a pointer. The record s1 passes although the
  // arithmetic operators refuse it.
  const DQT& sizeType = env().typeSystem().size_t_;
  expectTyped({
      {"sizeof g", pattern::SizeOf<A>(sizeType, typeOf("g"), typed("g"))},
      {"sizeof s1", pattern::SizeOf<A>(sizeType, typeOf("s1"), typed("s1"))},
      {"sizeof arr", pattern::SizeOf<A>(sizeType, typeOf("arr"), typed("arr"))},
  });
}

TEST(UnaryOperators, BuildIncrementsAndDecrementsInPlace) {
  // The nodes hold the address below the object's Deref and not the value, since the object is
  // updated where it lies. The type is that of the object, so "p--" stays an int *.
  const DQT intType = typeOf("g");
  const DQT pointer = typeOf("p");
  expectTyped({
      {"++g", pattern::PreInc<A>(intType, il::noPostIncIdentity, addressOf("g"))},
      {"--g", pattern::PreDec<A>(intType, il::noPostIncIdentity, addressOf("g"))},
      {"g++", pattern::PostInc<A>(intType, il::noPostIncIdentity, addressOf("g"))},
      {"p--", pattern::PostDec<A>(pointer, il::noPostIncIdentity, addressOf("p"))},
  });
  // The operand plus 1 must type: a record refuses it.
  EXPECT_FALSE(typeText("s1++"));
}

// The terms are made by hand because these operators are not written in front of an operand. The
// text "g" is parsed but not typed, as buildUnaryTerm types the operand itself.
TEST(UnaryOperators, NameTheOperatorThatHasNoUnaryForm) {
  const ExpressionPtr<Reg> g = parsedText("g");
  for (const auto& [op, text] :
       std::vector<std::pair<Op, std::string>>{{Op::Mod, "'%' invalid type int"},
                                               {Op::Subscript, "'[]' invalid type int"},
                                               {Op::Comma, "',' invalid type int"}}) {
    const TreeResult result = buildUnaryTerm(env(), TermUnary<Reg>{op, g});
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), text);
  }
}

// --- Binary operators --------------------------------------------------------

TEST(BinaryOperators, SumRegistersAndAddressesAsPlainAddresses) {
  // The operands appear in the expected nodes exactly as they type alone, which shows that neither
  // side is cast. "1 + $a" expects the same tree as "$a + 1", so the register is moved to the left
  // even when it is written second.
  const ExpressionTree reg = typed("$a");
  const DQT regType = il::nodeType(reg);
  const ExpressionTree literal = typed("*3:0x200");
  const DQT voidPtr = voidPointer<DQT>();
  expectTyped({
      {"$a + 1", binary(il::NodeLabel::Add, regType, reg, typed("1"))},
      {"1 + $a", binary(il::NodeLabel::Add, regType, reg, typed("1"))},
      {"$a - 1", binary(il::NodeLabel::Sub, regType, reg, typed("1"))},
      // The register on the left wins over the address on the right.
      {"$a + *3:0x200", binary(il::NodeLabel::Add, regType, reg, literal)},
      {"*3:0x200 + 1", binary(il::NodeLabel::Add, voidPtr, literal, typed("1"))},
      {"*3:0x200 - g", binary(il::NodeLabel::Sub, voidPtr, literal, typed("g"))},
      // An address of a function moves as a void *; one of int * keeps its
      // type and is not scaled.
      {"$1 + 2", binary(il::NodeLabel::Add, voidPtr, typed("$1"), typed("2"))},
      {"2 + $1", binary(il::NodeLabel::Add, voidPtr, typed("$1"), typed("2"))},
      {"$2 + 2", binary(il::NodeLabel::Add, typeOf("p"), typed("$2"), typed("2"))},
  });
  // Every row with $a relies on regType, so it is tied here to the type the environment reports
  // for the same register.
  EXPECT_EQ(regType, env().registerType(std::get<1>(*il::matchLoadRegister(reg)).treg));
}

// The expected side calls buildAdditiveOperation with the pointer first, so "i + p" passes only if
// the operands were swapped on the way. The lambda dereferences its result, so the pairs given
// must be ones that type.
TEST(BinaryOperators, GiveThePointerOperandFirstToPointerArithmetic) {
  const auto additive = [](Op op, std::string_view left, std::string_view right) {
    return *buildAdditiveOperation<A>(env(), op, typed(left), typed(right));
  };
  expectTyped({
      {"i + p", additive(Op::Add, "p", "i")},
      {"p + i", additive(Op::Add, "p", "i")},
      {"p - i", additive(Op::Sub, "p", "i")},
      {"p - q", additive(Op::Sub, "p", "q")},
  });
}

// Parentheses leave no node behind: the product is a direct operand of the sum. Added to i it
// needs no conversion, while added to the double d the product as a whole is cast, not its
// factors.
TEST(BinaryOperators, TypeArithmeticOverAnInnerOperation) {
  const ExpressionTree product = typed("j * k");
  expectTyped(
      {{"i + (j * k)", binary(il::NodeLabel::Add, typeOf("i"), typed("i"), product)},
       {"d + (j * k)", binary(il::NodeLabel::Add, typeOf("d"), typed("d"),
                              castTo(typeOf("d"), CastKind::IntegralToFloating, product))}});
}

// The step-6 rows: the pointer arithmetic for a pointer target, its
// undivided difference for a pointer value; the general rule otherwise.
TEST(BinaryOperators, ChooseTheRuleOfPlusAndMinusAssignments) {
  // The two candidate rules, wrapped to one signature so that a row can name the one it expects.
  const OperationRule<A> additive = [](Op op, ExpressionTree l, ExpressionTree r) {
    return buildAdditiveOperation<A>(env(), op, std::move(l), std::move(r));
  };
  const OperationRule<A> general = [](Op op, ExpressionTree l, ExpressionTree r) {
    return buildBinaryOperation<A>(env(), op, std::move(l), std::move(r));
  };
  // Builds a compound assignment from parts the row chooses. The unwrap step is deconstruct only
  // when a pointer is subtracted from a pointer; in the other rows the tree is used as it is.
  const auto assignment = [](const TreeStep<A>& unwrap, const OperationRule<A>& rule,
                             const AssignmentPattern<A>& node, Op op, std::string_view target,
                             std::string_view value) {
    return *buildCompoundAssignment<A>(unwrap, rule, node, op, typed(target), typed(value));
  };
  expectTyped({
      {"p += 2", assignment(sameTree<A>, additive, pattern::AddAsg<A>, Op::Add, "p", "2")},
      {"n += 2", assignment(sameTree<A>, general, pattern::AddAsg<A>, Op::Add, "n", "2")},
      {"p -= q", assignment(deconstruct<A>, additive, pattern::SubAsg<A>, Op::Sub, "p", "q")},
      {"p -= 1", assignment(sameTree<A>, additive, pattern::SubAsg<A>, Op::Sub, "p", "1")},
      {"d -= 1", assignment(sameTree<A>, general, pattern::SubAsg<A>, Op::Sub, "d", "1")},
  });
  // p -= q subtracts the two addresses in ptrdiff_t, undivided.
  const SharedAnnotations& shared = env().sharedAnnotations();
  // The row for "p -= q" above goes through the same builder as the code, so it cannot show the
  // shape of the result. Here the tree is written out, with the cast of q to ptrdiff_t visible.
  const auto asDifference = [&](std::string_view pointer) {
    return il::Tree<A>(il::Unary<A>{il::NodeLabel::Cast, shared.pointerToPtrdiff, typed(pointer)});
  };
  const DQT ptrdiff = shared.ptrdiff.type;
  EXPECT_EQ(typed("p -= q"),
            pattern::SubAsg<A>(typeOf("p"), ptrdiff, ptrdiff, addressOf("p"), asDifference("q")));
}

TEST(BinaryOperators, RefuseWithTheFirstOperandsFailure) {
  // "$a - foo" matters because register arithmetic does not check its right operand: the unknown
  // name is still reported, since both operands are typed before any rule runs. In "s1 + 1" both
  // type, and the refusal comes from the operator rule.
  expectRefused({
      {"foo + bar", "unknown symbol: foo"},
      {"g + bar", "unknown symbol: bar"},
      {"$a - foo", "unknown symbol: foo"},
      {"5 += 1", "invalid lvalue"},
      {"s1 + 1",
       "operands expected to be compatible with '+', but have types 'struct S' and 'int'"},
  });
}

// --- Subscripts -----------------------------------------------------------

TEST(Subscripts, IndexInEitherOrder) {
  expectTyped({{"2[arr]", typed("arr[2]")}, {"1[p]", typed("p[1]")}});
  // The swapped forms above are only compared with the usual order. This checks the usual order
  // itself: it must be a Deref whose type is the array's element type, int.
  const ExpressionTree indexed = typed("arr[2]");
  const auto element = il::matchDeref(indexed);
  ASSERT_TRUE(element);
  EXPECT_EQ(std::get<0>(*element), typeOf("g"));
  // A pointer that is no variable is indexed as one: base[i] is *(base + i).
  expectTyped({{"(&g)[1]", typed("*(&g + 1)")},
               {"1[&g]", typed("*(&g + 1)")},
               {"((int*)p)[1]", typed("*((int*)p + 1)")},
               {"(p + 1)[2]", typed("*(p + 1 + 2)")}});
  // With i and j neither side can serve as the base, and with d the base is fine but a double is
  // no index. The last row fails earlier, while the index is being typed.
  expectRefused({{"i[j]", "invalid types for array indexing"},
                 {"arr[d]", "invalid types for array indexing"},
                 {"arr[foo]", "unknown symbol: foo"}});
}

TEST(Subscripts, SubscriptAWholeRegisterAsARegister) {
  // The expected element is a register load of the same treg and type with index 3 added, so there
  // is no address arithmetic and no Deref.
  const ExpressionTree stack = typed("$stk");
  const auto [type, argument] = *il::matchLoadRegister(stack);
  const common::RegisterArgument<Reg> element{argument.treg, common::RegisterIndex{3}};
  expectTyped({{"$stk[3]", pattern::LoadRegister<A>(type, element)}});
  // The index becomes part of the register argument, so it must be a constant: g types without
  // trouble but is an object in memory and is refused. $a types as a register too, but cannot be
  // subscripted.
  expectRefused({
      {"$stk[foo]", "unknown symbol: foo"},
      {"$stk[g]", "expecting value subscript with register $stk"},
      {"$a[1]", "subscripting not expected on register $a"},
      // Not on the left, or not whole: the ordinary indexing of its type.
      {"3[$stk]", "invalid types for array indexing"},
      {"$a.x[1]", "invalid types for array indexing"},
  });
}

// --- The conditional operator ------------------------------------------------

TEST(ConditionalOperator, ConvertArithmeticArmsToTheirCommonType) {
  // In "c ? c : b" the same variable is cast to int as an arm but left as typed as the condition.
  // Both arms are promoted there, although neither was an int to begin with.
  const DQT doubleType = typeOf("2.0");
  const DQT intType = env().typeSystem().int_;
  const ExpressionTree condition = typed("c");
  expectTyped({
      {"c ? 1 : 2.0",
       pattern::QMark<A>(doubleType, condition,
                         castTo(doubleType, CastKind::IntegralToFloating, typed("1")),
                         typed("2.0"))},
      {"c ? c : b",
       pattern::QMark<A>(intType, condition, castTo(intType, CastKind::IntegralCast, typed("c")),
                         castTo(intType, CastKind::IntegralCast, typed("b")))},
      {"g ? 1 : 2", pattern::QMark<A>(intType, typed("g"), typed("1"), typed("2"))},
  });
}

TEST(ConditionalOperator, KeepRecordsAndPointersOfOneType) {
  const ExpressionTree condition = typed("c");
  // The arms go in exactly as they type alone, so these rows also show that pointers and records
  // get no cast. In "c ? p : 0" the 0 stays an int constant beside a pointer type.
  const auto choice = [&](const DQT& type, std::string_view first, std::string_view second) {
    return pattern::QMark<A>(type, condition, typed(first), typed(second));
  };
  // Assembled the way a merged pointee is, from a qualifier set, the part of int and InternalQT.
  const DQT constInt({{common::options::Qualifier::Const}, c::typePart(typeOf("g")), InternalQT{}});
  expectTyped({
      {"c ? s1 : s2", choice(typeOf("s1"), "s1", "s2")},
      {"c ? p : cp", choice(pdqt(constInt), "p", "cp")},
      {"c ? p : ip", choice(pdqt(typeOf("g")), "p", "ip")},
      {"c ? p : 0", choice(typeOf("p"), "p", "0")},
      {"c ? 0 : p", choice(typeOf("p"), "0", "p")},
  });
  EXPECT_EQ(common::show(typeOf("c ? p : cp")), "int const*");
  // The typedef name survives beside a null constant, where the pointer's type is kept, but not in
  // "c ? p : ip" above, where a new pointer type is made.
  EXPECT_EQ(common::show(typeOf("c ? ip : 0")), "intp");
  // A pointer to void with any pointer: void, the qualifiers merged.
  EXPECT_EQ(common::show(typeOf("c ? vp : p")), "void*");
  // The void pointer is the second arm here and the first in the row before, so both orders are
  // covered, and const is carried over from the other pointee.
  EXPECT_EQ(common::show(typeOf("c ? cp : vp")), "void const*");
}

// A typedef of void counts on the first arm only.
TEST(ConditionalOperator, TypeTwoVoidArmsAsTheFirst) {
  const ExpressionTree condition = typed("c");
  expectTyped({
      {"c ? nil : nil", pattern::QMark<A>(typeOf("nil"), condition, typed("nil"), typed("nil"))},
      {"c ? none : nil", pattern::QMark<A>(typeOf("none"), condition, typed("none"), typed("nil"))},
  });
  EXPECT_EQ(common::show(typeOf("c ? none : nil")), "nothing");
  // Even two arms of the same typedef are refused. The second arm is looked at as written, where
  // it is a typedef and not void, and no pointer rule fits either.
  expectRefused({
      {"c ? nil : none", "incompatible types in conditional expression: 'void' and 'nothing'"},
      {"c ? none : none", "incompatible types in conditional expression: 'nothing' and 'nothing'"},
  });
}

TEST(ConditionalOperator, RefuseArmsThatFitNoCase) {
  // "c ? p : 1" is the counterpart of the accepted "c ? p : 0": an integer constant goes with a
  // pointer only when it is a null pointer constant. The records s1 and t are both structs but of
  // different types.
  expectRefused({
      {"c ? s1 : t", "incompatible types in conditional expression: 'struct S' and 'struct T'"},
      {"c ? s1 : 1", "incompatible types in conditional expression: 'struct S' and 'int'"},
      {"c ? p : 1", "incompatible types in conditional expression: 'int*' and 'int'"},
      {"c ? p : d", "incompatible types in conditional expression: 'int*' and 'double'"},
  });
}

// The condition is checked before either arm is typed.
TEST(ConditionalOperator, ReportTheConditionBeforeTheArms) {
  // In the first row both the condition and an arm are faulty, so the message shows which was
  // examined first. The following rows do the same for condition against arm and for the first arm
  // against the second.
  expectRefused({
      {"s1 ? 1 : foo", scalarExpected + "'struct S'"},
      {"foo ? bar : 1", "unknown symbol: foo"},
      {"c ? foo : bar", "unknown symbol: foo"},
      {"c ? 1 : bar", "unknown symbol: bar"},
  });
}

// --- Depth --------------------------------------------------------------------

// The longest chains the parser admits type whatever the caller's stack:
// here a thread's of 256 KiB.
TEST(OperatorDepth, TypesTheLongestChainsOnASmallStack) {
  // Each character of this text is one token, so its length can be held directly against the
  // limit; one round adds two tokens.
  std::string sums = "1";
  while (sums.size() + 2 <= maxExpressionTokens)
    sums += "+1";
  // One token short of the limit in operators, with g as the last token. Every "~" gives an int
  // again, so the chain types at any depth.
  const std::string negations = std::string(maxExpressionTokens - 1, '~') + "g";
  // A round adds four tokens and nests the previous text in the first arm: "g", then "c?g:g", then
  // "c?c?g:g:g". The recursion therefore runs through the typing of an arm.
  std::string choices = "g";
  while (choices.size() + 4 <= maxExpressionTokens)
    choices = "c?" + choices + ":g";
  std::string casts = "g";
  // A cast is five characters but three tokens, so the limit is scaled by 5/3 before it is
  // compared with a length in characters.
  while (casts.size() + 3 <= maxExpressionTokens * 5 / 3)
    casts = "(int)" + casts;
  // Each member access types its object first, however deep the chain.
  std::string members = "s1";
  while (members.size() + 2 <= maxExpressionTokens)
    members += ".a";
  // Parsed here, on the ordinary stack, so that only the typing is put to the test on the small
  // one.
  const std::vector<ExpressionPtr<Reg>> chains = {parsedText(sums), parsedText(negations),
                                                  parsedText(choices), parsedText(casts),
                                                  parsedText(members)};
  std::vector<TreeResult> typedChains;
  // The lambda only collects results; the assertions follow once it has run. A result is reduced
  // to its tree or its message, so that both kinds fit in one vector.
  test::runOnSmallStack([&] {
    for (const ExpressionPtr<Reg>& chain : chains) {
      auto typedChain = buildTree(test::nutTarget(), context(), *chain);
      typedChains.push_back(typedChain ? TreeResult(std::move(typedChain->tree))
                                       : std::unexpected(typedChain.error()));
    }
  });
  // Guards the fixed indices used below, including the last one for the member chain.
  ASSERT_EQ(typedChains.size(), 5U);
  // The first four chains must succeed and still be int at the top. The member chain is expected
  // to fail, and its message has to come back out through all the outer accesses unchanged.
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(typedChains[i]) << i << ": " << typedChains[i].error();
    EXPECT_EQ(il::nodeType(*typedChains[i]), env().typeSystem().int_) << i;
  }
  EXPECT_EQ(typedChains[4].error(), "cannot access member: a");
}

} // namespace
} // namespace tree_builder_operators_test
} // namespace vornale::debugger::expression
