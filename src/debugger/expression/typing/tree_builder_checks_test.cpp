/*
 * Tests the shared checks on small hand-made trees, with no parser, program or debug information
 * behind them. The constants below are types as the debugger makes them, and the helpers wrap such
 * a type in a constant, a variable, an address or a register read, since the checks look only at a
 * node's shape and annotated type. Most rules are tables of cases run through one loop, with the
 * case's name or type printed on failure. Messages are compared in full, so a change of wording in
 * the checks shows up here.
 */
#include "debugger/expression/typing/tree_builder_checks.hpp"

#include "common/options/qualifier.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_checks_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::BitSize;
using common::options::Qualifier;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;

using Attr = il::TreeAttribute<int, Reg, DQT, il::VarIdent>;
using T = il::Tree<Attr>;
using test::alias;
using test::made;
using test::pointerTo;
using test::signedOf;
using test::unsignedOf;

// --- Types made by the debugger itself ----------------------------------------

DQT qualified(const DQT& type, c::QualifierSet qualifiers) {
  // The given qualifiers replace those the type had rather than joining them. A typedef name
  // survives, because it belongs to the type part: the alias "string" made const still reads
  // "string const".
  return made(type.rawTypePart, std::move(qualifiers));
}

// int and long are both signed and 32 bits wide and differ only in their kind, which the pointer
// pairs further down rely on. The three char types share their width but not their signedness or
// kind.
const DQT intT = signedOf(32, IntegerKind::IntegerInt);
const DQT longT = signedOf(32, IntegerKind::IntegerLong);
const DQT charT = signedOf(8, IntegerKind::IntegerChar_S);
const DQT signedCharT = signedOf(8, IntegerKind::IntegerSChar);
const DQT unsignedCharT = unsignedOf(8, IntegerKind::IntegerUChar);
const DQT doubleT = made(c::Float{BitSize{64}, FloatKind::FloatingPointDouble, std::nullopt});
const DQT voidT = made(c::Void{});
const DQT boolT = made(c::Bool{});
const DQT enumT = made(c::Enum<TypeAnnotation>{c::Tag{c::TagIdent{1}, "colour"}, {}, std::nullopt});
// The tag's name is what messages show, here "struct point".
const DQT structT = made(c::Struct{c::Tag{c::TagIdent{2}, "point"}});
const DQT unionT = made(c::Union{c::Tag{c::TagIdent{3}, "word"}});
const DQT arrayT =
    made(c::Array<TypeAnnotation>{c::ArraySizeConst{4}, c::ArraySizeModifier::ArrayNormal, intT});
const DQT functionT =
    made(c::FunType<TypeAnnotation>{intT, {}, c::IsPrototyped{true}, c::IsVariadic{}, {}});

// --- Trees --------------------------------------------------------------------

T constant(const DQT& type, std::int64_t value) {
  // The type is free and need not be an integer type, so a zero of type void* can be built as
  // well.
  return pattern::LoadConst<Attr>(type, translator::expr::Value{value});
}
T variable(const DQT& type, std::int64_t n) {
  // A variable's value is a Deref of its reference: the RefVar node has the type pointer to T, and
  // the Deref around it has T. The number n tells variables apart.
  return pattern::Deref(
      type, pattern::RefVar<Attr>(pointerTo(type), il::noRefIdent, il::VarIdent{n}, {}));
}
T address(const DQT& type) {
  // The address is only carried in the node and nothing reads memory through it, so any value
  // serves.
  return pattern::LoadAddress<Attr>(type,
                                    FullAddress{Address{0x1234}, MemoryKind::Data, std::nullopt});
}
T registerRead(const DQT& type) {
  return pattern::LoadRegister<Attr>(type, common::RegisterArgument<Reg>{Reg::Reg_A, std::nullopt});
}
// A leaf whose annotation has no type: asking for it is an internal error.
T untyped() { return pattern::StackCleanupSoft<Attr>(common::StorageSize{2}, {}, {}); }

// Compares identity, not content: two constants built alike are different nodes. It works on the
// results of the checks because a copied tree still refers to the same node.
bool sameNode(const T& a, const T& b) { return &a.node() == &b.node(); }

// --- Trees and types ------------------------------------------------------------

TEST(AllSubtrees, ListsEveryNodeBeforeItsChildrenInChildOrder) {
  // The tree is Add(1, Neg(2)), so pre-order gives Add, 1, Neg, 2. A walk by levels would give the
  // same list here, but one that put children first would not.
  const T x = constant(intT, 1);
  const T z = constant(intT, 2);
  const T u = pattern::Neg(intT, z);
  const T b = pattern::Add(intT, x, u);
  const std::vector<T> nodes = allSubtrees(b);
  ASSERT_EQ(nodes.size(), 4U);
  EXPECT_TRUE(sameNode(nodes[0], b));
  EXPECT_TRUE(sameNode(nodes[1], x));
  EXPECT_TRUE(sameNode(nodes[2], u));
  EXPECT_TRUE(sameNode(nodes[3], z));

  // A leaf is listed as its own only node, so the list is never empty.
  const std::vector<T> leafOnly = allSubtrees(x);
  ASSERT_EQ(leafOnly.size(), 1U);
  EXPECT_TRUE(sameNode(leafOnly[0], x));
}

TEST(AllSubtrees, SearchStopsAtTheFirstMatchAndWalksDeepTreesWithoutRecursion) {
  const T z = constant(intT, 0);
  const T first = constant(intT, 7);
  // The right arm ends in a constant too, so a search that went there first would also succeed;
  // the count of visited nodes tells the two apart.
  const T tree = pattern::Add(intT, pattern::Neg(intT, first), pattern::Neg(intT, z));
  std::size_t asked = 0;
  EXPECT_TRUE(il::anySubtree(tree, [&](const T& node) {
    ++asked;
    return il::matchLoadConst(node).has_value();
  }));
  // Add, Neg and the constant 7; the right operand is never visited.
  EXPECT_EQ(asked, 3U);

  // A walk with one stack frame per level would run out of stack here. The tree is also built and
  // released inside the callable, so its teardown has to cope with the same depth.
  test::runOnSmallStack([&] {
    T deep = z;
    for (int i = 0; i < 100000; ++i)
      deep = pattern::Neg(intT, deep);
    // 100000 Neg nodes and the constant at the bottom.
    EXPECT_EQ(allSubtrees(deep).size(), 100001U);
  });
}

TEST(QuotedType, QuotesTheCTextWithQualifiersAfterTheType) {
  EXPECT_EQ(quotedType(intT), "'int'");
  EXPECT_EQ(quotedType(qualified(intT, {Qualifier::Const})), "'int const'");
  // A typedef is quoted by its own name and is not resolved to int.
  EXPECT_EQ(quotedType(alias("counter", intT)), "'counter'");
}

TEST(CannotDereferenceMessage, NamesThePointedToTypeAsWritten) {
  // The alias stands for void, yet the message names the alias, since the user wrote that name.
  EXPECT_EQ(cannotDereferenceMessage(alias("nothing", voidT)),
            "cannot dereference to value of type 'nothing', scalar, record or array type "
            "required");
  EXPECT_EQ(cannotDereferenceMessage(qualified(voidT, {Qualifier::Const})),
            "cannot dereference to value of type 'void const', scalar, record or array type "
            "required");
}

TEST(Deconstruct, TakesTheDividendOfAPointerDifference) {
  // The shape that a pointer difference has: the plain Sub of the two pointers, divided by the
  // element size, 4 for a 32-bit int. The Sub node itself must come back, not an equal copy.
  const T difference =
      pattern::Sub(intT, variable(pointerTo(intT), 1), variable(pointerTo(intT), 2));
  EXPECT_TRUE(sameNode(deconstruct(pattern::Div(intT, difference, constant(intT, 4))), difference));
}

TEST(Deconstruct, AnyOtherTreeIsAnInternalFailureNamingItsLine) {
  // The 406 is tree_builder_line::deconstruct, and the text before it is the prefix that
  // treeBuilderInternalError puts in front of each failure.
  const std::string failure = "Debugger/Expression/TreeBuilder:406: deconstruct";
  // The undivided difference is what deconstruct returns, not what it takes, so applying it twice
  // fails.
  const T sub = pattern::Sub(intT, constant(intT, 8), constant(intT, 4));
  EXPECT_EQ(internalErrorOf([&] { deconstruct(sub); }), failure);
  EXPECT_EQ(internalErrorOf([&] { deconstruct(constant(intT, 8)); }), failure);
  // A division whose annotation is not a plain type.
  const T comparedDivision =
      il::Binary<Attr>{il::NodeLabel::Div, il::QTCC<DQT>{intT, il::Comparison::EQ}, sub, sub};
  EXPECT_EQ(internalErrorOf([&] { deconstruct(comparedDivision); }), failure);
}

// --- Memory qualifiers --------------------------------------------------------------

TEST(CheckMemoryQualifiers, AcceptsAtMostOneMemoryQualifier) {
  // The sets show what does not count as a memory: const, volatile, restrict and atomic, and the
  // qualifiers of functions. NearFunction beside Far is therefore one memory, and VRAM with five
  // function qualifiers is one as well.
  const std::vector<c::QualifierSet> accepted = {
      {},
      {Qualifier::Const, Qualifier::Volatile, Qualifier::Restrict, Qualifier::Atomic},
      {Qualifier::Const, Qualifier::Near},
      {Qualifier::NearFunction, Qualifier::Far},
      {Qualifier::VRAM, Qualifier::FarFunction, Qualifier::BankedFunction,
       Qualifier::NonBankedFunction, Qualifier::PlainFunction, Qualifier::CompactFunction},
  };
  for (std::size_t i = 0; i < accepted.size(); ++i)
    EXPECT_TRUE(checkMemoryQualifiers(accepted[i]).has_value()) << "set " << i;
}

TEST(CheckMemoryQualifiers, NamesSeveralInEnumerationOrder) {
  struct Case {
    c::QualifierSet qualifiers;
    std::string message;
  };
  // The sets are written out of order on purpose, as the names must follow the enumeration and not
  // the way the set was written. Const in the third set is skipped and does not appear in the
  // message.
  const std::vector<Case> cases = {
      {{Qualifier::Far, Qualifier::Near}, "cannot apply multiple memory qualifiers: Near and Far"},
      {{Qualifier::Plain, Qualifier::Near},
       "cannot apply multiple memory qualifiers: Plain and Near"},
      {{Qualifier::Huge, Qualifier::Far, Qualifier::Near, Qualifier::Const},
       "cannot apply multiple memory qualifiers: Near, Far and Huge"},
      {{Qualifier::VRAM, Qualifier::Data16},
       "cannot apply multiple memory qualifiers: Data16 and VRAM"},
      {{Qualifier::Far24, Qualifier::ZPage, Qualifier::HugeFlash},
       "cannot apply multiple memory qualifiers: Far24, ZPage and HugeFlash"},
  };
  for (const auto& [qualifiers, message] : cases) {
    const auto result = checkMemoryQualifiers(qualifiers);
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error(), message);
  }
}

// --- Tree shapes ------------------------------------------------------------------

TEST(IsLocationTree, HoldsForRegistersAndAddressesMovedByPlainSums) {
  // Reads a variable, which is no location by itself. Used as a right operand it shows that the
  // right side of a sum has no influence.
  const T anything = variable(intT, 3);
  struct Case {
    const char* what;
    T tree;
    bool location;
  };
  // The walk goes down left operands: in the third case from Sub to Add to the address, which is a
  // location. With the address on the right, the walk ends at the constant 2 and the answer is no.
  // Nodes that carry the right label but another annotation do not match either.
  const std::vector<Case> cases = {
      {"register", registerRead(intT), true},
      {"address", address(structT), true},
      {"address plus, then minus",
       pattern::Sub(intT, pattern::Add(intT, address(intT), anything),
                    pattern::Deref(intT, anything)),
       true},
      {"register minus", pattern::Sub(intT, registerRead(intT), constant(intT, 2)), true},
      {"address as right operand", pattern::Add(intT, constant(intT, 2), address(intT)), false},
      {"dereferenced address", pattern::Deref(intT, address(pointerTo(intT))), false},
      {"pointer addition",
       pattern::AddPtr(pointerTo(intT), std::nullopt, address(intT), constant(intT, 1)), false},
      {"product", pattern::Mul(intT, address(intT), constant(intT, 2)), false},
      {"sum with another annotation",
       il::Binary<Attr>{il::NodeLabel::Add, il::QTCC<DQT>{intT, il::Comparison::EQ}, address(intT),
                        constant(intT, 1)},
       false},
      {"address field",
       il::Leaf<Attr>{
           il::NodeLabel::LoadAddress,
           il::AttrAddressField<DQT>{intT, BitSize{4}, 0,
                                     FullAddress{Address{0x10}, MemoryKind::Data, std::nullopt}}},
       false},
      {"register label without a register",
       il::Leaf<Attr>{il::NodeLabel::LoadRegister, il::QT<DQT>{intT}}, false},
      {"constant", constant(intT, 0), false},
  };
  for (const auto& [what, tree, location] : cases)
    EXPECT_EQ(isLocationTree(tree), location) << what;
}

TEST(NullPointerConstantType, GivesThePointerTypeBesideAConstantZero) {
  const DQT charPointer = pointerTo(charT);
  // The zero is an int, and the result is the type of the other operand, not that of the constant.
  const auto ofCharPointer = nullPointerConstantType(constant(intT, 0), variable(charPointer, 1));
  ASSERT_TRUE(ofCharPointer);
  EXPECT_EQ(common::show(*ofCharPointer), "char*");

  // A typedef name and the qualifiers stay as annotated.
  const DQT string = qualified(alias("string", charPointer), {Qualifier::Const});
  const auto ofString = nullPointerConstantType(constant(charT, 0), variable(string, 1));
  ASSERT_TRUE(ofString);
  EXPECT_EQ(common::show(*ofString), "string const");

  // The constant's own type plays no part.
  EXPECT_TRUE(nullPointerConstantType(constant(pointerTo(voidT), 0), registerRead(charPointer)));
}

TEST(NullPointerConstantType, GivesNothingForAnyOtherPair) {
  const T pointer = variable(pointerTo(charT), 1);
  struct Case {
    const char* what;
    T candidate;
    T other;
  };
  // Both conditions are needed: a leaf of value 0 on one side and a pointer type on the other. An
  // array does not count as a pointer, and a cast of zero is no longer a leaf. The last case shows
  // that the roles are fixed: with the pointer first, nothing is found.
  const std::vector<Case> cases = {
      {"zero beside an int", constant(intT, 0), variable(intT, 1)},
      {"zero beside an array", constant(intT, 0), variable(arrayT, 1)},
      {"one beside a pointer", constant(intT, 1), pointer},
      {"cast of zero beside a pointer",
       pattern::Cast(pointerTo(charT), translator::clang::CastKind::NullToPointer,
                     constant(intT, 0)),
       pointer},
      {"pointer beside zero", pointer, constant(intT, 0)},
  };
  for (const auto& [what, candidate, other] : cases)
    EXPECT_FALSE(nullPointerConstantType(candidate, other)) << what;
}

// --- Operand classes --------------------------------------------------------------

const ClassTest arithmetic = c::arithmeticType<TypeAnnotation>;
const ClassTest integral = c::integralType<TypeAnnotation>;
const ClassTest scalar = c::scalarType<TypeAnnotation>;

TEST(CheckOperandClass, PassesTheResultOrNamesTheClassAndType) {
  const T f = variable(doubleT, 1);
  // The result is handed through untouched and may be of any type, so a string stands in for the
  // tree that a builder would pass.
  const auto passed = checkOperandClass(arithmetic, arithmeticTypeClass, f, std::string("built"));
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, "built");

  // double is arithmetic but not an integer type, so the same operand passes the first check and
  // fails this one.
  const auto failed = checkOperandClass(integral, integerTypeClass, f, std::string("built"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "operand expected to be integer type, but has type 'double'");

  // Qualifiers have no part in the decision, but they are quoted in the message.
  const T cv = variable(qualified(doubleT, {Qualifier::Const, Qualifier::Volatile}), 2);
  EXPECT_EQ(checkOperandClass(integral, integerTypeClass, cv, 0).error(),
            "operand expected to be integer type, but has type 'double const volatile'");
}

TEST(CheckOperandClass, ResolvesTypedefsForTheTestButQuotesTheTypeAsAnnotated) {
  // The test sees through the alias to int and accepts it; in the refusal below, the alias "pair"
  // is quoted and not the struct behind it.
  EXPECT_TRUE(checkOperandClass(integral, integerTypeClass, variable(alias("count", intT), 1), 0));
  EXPECT_EQ(
      checkOperandClass(scalar, scalarTypeClass, variable(alias("pair", structT), 1), 0).error(),
      "operand expected to be scalar type, but has type 'pair'");
}

TEST(CheckOperandClass, ClassesAreDecidedByTheKindOfType) {
  struct Case {
    DQT type;
    bool isArithmetic;
    bool isIntegral;
    bool isScalar;
  };
  // The flags stand in the order arithmetic, integral, scalar. A pointer is scalar without being
  // arithmetic, and double is arithmetic without being integral; records, arrays, functions and
  // void belong to none of the classes.
  const std::vector<Case> cases = {
      {intT, true, true, true},       {unsignedCharT, true, true, true},
      {doubleT, true, false, true},   {enumT, true, true, true},
      {boolT, true, true, true},      {pointerTo(intT), false, false, true},
      {structT, false, false, false}, {unionT, false, false, false},
      {arrayT, false, false, false},  {functionT, false, false, false},
      {voidT, false, false, false},
  };
  for (const auto& [type, isArithmetic, isIntegral, isScalar] : cases) {
    // Even a variable of type void or of function type can be built here, because only the
    // annotation is read.
    const T operand = variable(type, 1);
    EXPECT_EQ(checkOperandClass(arithmetic, arithmeticTypeClass, operand, 0).has_value(),
              isArithmetic)
        << common::show(type);
    EXPECT_EQ(checkOperandClass(integral, integerTypeClass, operand, 0).has_value(), isIntegral)
        << common::show(type);
    EXPECT_EQ(checkOperandClass(scalar, scalarTypeClass, operand, 0).has_value(), isScalar)
        << common::show(type);
  }
}

TEST(CheckOperandsClass, NamesBothTypesInOperandOrderWhicheverFails) {
  const T a = variable(intT, 1);
  const T f = variable(doubleT, 2);
  // int alone would pass; it is named all the same, because the message gives both types whichever
  // one failed.
  EXPECT_EQ(checkOperandsClass(integral, integerTypesClass, a, f, 0).error(),
            "operands expected to be integer types, but have types 'int' and 'double'");
  EXPECT_EQ(checkOperandsClass(integral, integerTypesClass, f, a, 0).error(),
            "operands expected to be integer types, but have types 'double' and 'int'");
  const T s = variable(structT, 3);
  // The description is mere text and does not choose the test: the operands of + are tested as
  // arithmetic types under their own wording.
  EXPECT_EQ(checkOperandsClass(arithmetic, plusOperandsClass, s, constant(intT, 1), 0).error(),
            "operands expected to be compatible with '+', but have types 'struct point' and "
            "'int'");
  const auto passed = checkOperandsClass(arithmetic, minusOperandsClass, a, f, std::string("ok"));
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, "ok");
}

TEST(CheckOperandsClass, DoesNotTestTheSecondOperandAfterABadFirst) {
  // Records the type of each call, so the number and order of the tests can be checked as well as
  // their outcome.
  std::vector<std::string> tested;
  const ClassTest counting = [&](const DQT& type) {
    tested.push_back(common::show(type));
    return c::integralType(type);
  };
  EXPECT_FALSE(
      checkOperandsClass(counting, integerTypesClass, variable(doubleT, 1), variable(intT, 2), 0));
  EXPECT_EQ(tested, std::vector<std::string>{"double"});
  // Without this the "double" of the first call would still lead the list compared below.
  tested.clear();
  EXPECT_FALSE(
      checkOperandsClass(counting, integerTypesClass, variable(intT, 1), variable(doubleT, 2), 0));
  EXPECT_EQ(tested, (std::vector<std::string>{"int", "double"}));
}

// --- Pointer operands --------------------------------------------------------------

TEST(CheckPointerCompatibility, DecidesPairsOfPointers) {
  const DQT intPointer = pointerTo(intT);
  const DQT constIntPointer = pointerTo(qualified(intT, {Qualifier::Const}));
  struct Case {
    DQT first;
    DQT second;
    bool allowVoid;
    std::expected<PointerPair, std::string> expected;
  };
  // Gives a std::unexpected, which converts to the expected member of a case, so that refusals can
  // stand in the table beside plain PointerPair values.
  const auto incompatible = [](std::string text) { return std::unexpected(std::move(text)); };
  // Three outcomes are told apart: No when either side is no pointer, Yes for a matching pair, and
  // a message for two pointers that do not match. Allowing void helps only when a pointee is void
  // itself, so int** against int const** stays refused. int* and long* match, as the two differ
  // only in their integer kind, while unsigned char* and signed char* do not. Aliases are resolved
  // for the comparison but quoted as written.
  const std::vector<Case> cases = {
      {intPointer, constIntPointer, false, PointerPair::Yes},
      {pointerTo(intPointer), pointerTo(constIntPointer), true,
       incompatible("incompatible pointers 'int**' and 'int const**'")},
      {pointerTo(voidT), pointerTo(charT), true, PointerPair::Yes},
      {pointerTo(charT), pointerTo(voidT), true, PointerPair::Yes},
      {pointerTo(voidT), pointerTo(charT), false,
       incompatible("incompatible pointers 'void*' and 'char*'")},
      {intPointer, longT, true, PointerPair::No},
      {intT, intPointer, true, PointerPair::No},
      {intT, longT, false, PointerPair::No},
      {intPointer, pointerTo(longT), false, PointerPair::Yes},
      {pointerTo(unsignedCharT), pointerTo(signedCharT), false,
       incompatible("incompatible pointers 'unsigned char*' and 'signed char*'")},
      {pointerTo(alias("count", intT)), pointerTo(alias("index", intT)), false, PointerPair::Yes},
      {pointerTo(alias("count", intT)), pointerTo(alias("real", doubleT)), true,
       incompatible("incompatible pointers 'count*' and 'real*'")},
      {alias("intptr", intPointer), intPointer, false, PointerPair::Yes},
      {pointerTo(structT), pointerTo(unionT), true,
       incompatible("incompatible pointers 'struct point*' and 'union word*'")},
  };
  for (const auto& [first, second, allowVoid, expected] : cases)
    EXPECT_EQ(checkPointerCompatibility(allowVoid, variable(first, 1), variable(second, 2)),
              expected)
        << common::show(first) << " against " << common::show(second);
}

TEST(CheckPointerCompatibility, DoesNotLookAtTheSecondOperandBesideANonPointer) {
  // The second operand has no type to ask for, so a check that read both types up front would end
  // in an internal error instead of No.
  EXPECT_EQ(checkPointerCompatibility(true, variable(intT, 1), untyped()), PointerPair::No);
}

// The qualifiers written on the pointed-to type of a pointer.
c::QualifierSet pointeeQualifiers(const DQT& pointer) {
  // Reads the pointer as it is written, without resolving typedefs, so it must be given a type
  // whose outermost part is a pointer; std::get throws for any other.
  return std::get<c::Pointer<TypeAnnotation>>(pointer.rawTypePart).pointee->rawQualifiers;
}

TEST(MergeVoidPointer, GivesAPointerToVoidWithTheQualifiersOfBothPointedToTypes) {
  const c::QualifierSet targetMemories = {Qualifier::Near, Qualifier::Far};
  // The second pointer is itself const, apart from its volatile int. That const must not reach the
  // result: void const* and int volatile* const give void const volatile*, with no qualifier on
  // the pointer.
  const auto merged = mergeVoidPointer(
      pointerTo(qualified(voidT, {Qualifier::Const})),
      pointerTo(qualified(intT, {Qualifier::Volatile}), {Qualifier::Const}), targetMemories);
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->rawQualifiers.empty());
  // Both the pointer and its void are marked as made by the debugger, not as taken from either
  // operand.
  EXPECT_TRUE(std::holds_alternative<InternalQT>(merged->rawAnnotation));
  const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&merged->rawTypePart);
  ASSERT_NE(pointer, nullptr);
  EXPECT_TRUE(std::holds_alternative<c::Void>(pointer->pointee->rawTypePart));
  EXPECT_EQ(pointeeQualifiers(*merged), (c::QualifierSet{Qualifier::Const, Qualifier::Volatile}));
  EXPECT_TRUE(std::holds_alternative<InternalQT>(pointer->pointee->rawAnnotation));
}

TEST(MergeVoidPointer, RefusesTwoTargetMemoriesAndPairsWithoutAVoidPointerFirst) {
  const c::QualifierSet targetMemories = {Qualifier::Near, Qualifier::Far};
  const DQT nearVoid = pointerTo(qualified(voidT, {Qualifier::Near}));
  // Near from one side and Far from the other would put the merged void in two memories of this
  // target, so there is no common type.
  EXPECT_FALSE(
      mergeVoidPointer(nearVoid, pointerTo(qualified(intT, {Qualifier::Far})), targetMemories));
  // Huge is no memory of this target.
  const auto withHuge =
      mergeVoidPointer(nearVoid, pointerTo(qualified(intT, {Qualifier::Huge})), targetMemories);
  ASSERT_TRUE(withHuge);
  // The limit counts only the memories that the caller passes in. Huge is kept in the result, but
  // with Near it makes one target memory, not two.
  EXPECT_EQ(pointeeQualifiers(*withHuge), (c::QualifierSet{Qualifier::Near, Qualifier::Huge}));
  // The same memory on both sides merges to a single Near, which is within the limit.
  const auto bothNear =
      mergeVoidPointer(nearVoid, pointerTo(qualified(charT, {Qualifier::Near})), targetMemories);
  ASSERT_TRUE(bothNear);
  EXPECT_EQ(pointeeQualifiers(*bothNear), c::QualifierSet{Qualifier::Near});

  // The rule is not symmetric: the pointer to void has to come first, and the same pair the other
  // way round is accepted. Plain void in first place is refused too, as it is no pointer.
  EXPECT_FALSE(mergeVoidPointer(pointerTo(intT), pointerTo(voidT), targetMemories));
  EXPECT_TRUE(mergeVoidPointer(pointerTo(voidT), pointerTo(intT), targetMemories));
  EXPECT_FALSE(mergeVoidPointer(pointerTo(voidT), intT, targetMemories));
  EXPECT_FALSE(mergeVoidPointer(voidT, pointerTo(voidT), targetMemories));
  // Typedefs are resolved at both levels.
  EXPECT_TRUE(mergeVoidPointer(alias("handle", pointerTo(alias("nothing", voidT))),
                               alias("text", pointerTo(charT)), targetMemories));
}

} // namespace
} // namespace tree_builder_checks_test
} // namespace vornale::debugger::expression
