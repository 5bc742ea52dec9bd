/*
 * Checks the values a debugger expression yields and the parsed trees it is built from: arithmetic
 * on values, raw bits, equality, type replacement and the text written for a tree. The value tests
 * use two instantiations, V with plain int registers and string types, and DV with registers that
 * carry a width and debugger types. Table-driven tests build their inputs in a local array, then
 * compare each result with a literal expectation. Equality is deliberately loose about register
 * width and about where a type came from, so tests that care about those inspect the fields
 * directly. No test leaves state behind for another, so they can run in any order.
 */
#include "debugger/expression/data.hpp"

#include "common/exception.hpp"
#include "common/options/internal.hpp"
#include "common/show.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/target/register.hpp"
#include "translator/compiler/type_show.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vornale::debugger::expression {
namespace {

// Values annotated with a type name, read from registers named by number.
using V = Value<int, std::string>;

// Builds a data-memory address. An empty bank stays empty in the result rather than becoming bank
// 0, a difference the equality and avoidAddressValue tests rely on.
FullAddress dataAt(std::uint64_t n, std::optional<std::int64_t> bank) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{n}, MemoryKind::Data, b};
}

// The sum must wrap in two's complement: the largest 64-bit integer plus 1 gives the smallest one.
// The result still names register 7 and keeps its type, so moving a value does not discard where
// it was read from.
TEST(AddToValue, IntegerWrapsAroundKeepingTypeAndRegister) {
  const V v = IntegralValue<int, std::string>{7, "long", std::numeric_limits<std::int64_t>::max()};
  const auto moved = addToValue(v, 1);
  ASSERT_TRUE(moved);
  // std::get throws if the result holds another alternative, so this line also checks that an
  // integer stays an integer.
  const auto& i = std::get<IntegralValue<int, std::string>>(*moved);
  EXPECT_EQ(i.fromRegister, 7);
  EXPECT_EQ(i.type, "long");
  EXPECT_EQ(i.integer, std::numeric_limits<std::int64_t>::min());
}

TEST(AddToValue, AddressWrapsAroundInItsMemoryAndBank) {
  // Runs once without a bank and once with bank 3. Moving address 0 by -1 must reach 2^64 - 1 in
  // the same bank, so the borrow neither changes the bank nor creates one where there was none.
  for (const auto bank : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{3}}) {
    const V v = AddressValue<std::string>{"char *", dataAt(0, bank)};
    const auto moved = addToValue(v, -1);
    ASSERT_TRUE(moved);
    const auto& a = std::get<AddressValue<std::string>>(*moved);
    EXPECT_EQ(a.type, "char *");
    EXPECT_EQ(a.address, dataAt(std::numeric_limits<std::uint64_t>::max(), bank));
  }
}

// The numbers 0.5, 2.5 and -1.5 are exact in binary, so plain equality is sound here. Reading the
// result through FloatValue or DoubleValue also proves that a float is not widened to a double
// along the way.
TEST(AddToValue, FloatingNumbersMoveInTheirOwnPrecision) {
  const auto f = addToValue(V{FloatValue<std::string>{"float", 0.5F}}, 2);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<FloatValue<std::string>>(*f).number, 2.5F);
  EXPECT_EQ(std::get<FloatValue<std::string>>(*f).type, "float");
  const auto d = addToValue(V{DoubleValue<std::string>{"double", 0.5}}, -2);
  ASSERT_TRUE(d);
  EXPECT_EQ(std::get<DoubleValue<std::string>>(*d).number, -1.5);
}

// A record has no single number to move, so the result is empty rather than an unchanged copy.
// Callers have to test it before dereferencing.
TEST(AddToValue, RecordHasNoResult) {
  EXPECT_FALSE(addToValue(V{RecordValue<std::string>{"struct s", {1, 2}}}, 1));
}

TEST(RawValueBits, GivesEachKindsBitPattern) {
  // The result is 64 bits wide, and a float fills only the low 32: -1.0F gives 0xBF800000 with
  // zeros above, not a sign-extended pattern. An integer -1 does fill the whole word. The -0.0 row
  // shows that bits are copied rather than the number converted, since conversion would lose the
  // sign. An address yields its offset without the bank, and a record yields nothing.
  const struct {
    V value;
    std::optional<std::uint64_t> bits;
  } cases[] = {
      {IntegralValue<int, std::string>{std::nullopt, "int", -1}, 0xFFFF'FFFF'FFFF'FFFF},
      {FloatValue<std::string>{"float", 1.0F}, 0x3F80'0000},
      {FloatValue<std::string>{"float", -1.0F}, 0xBF80'0000},
      {DoubleValue<std::string>{"double", -0.0}, 0x8000'0000'0000'0000},
      {AddressValue<std::string>{"void *", dataAt(0x1234, 2)}, 0x1234},
      {RecordValue<std::string>{"struct s", {5}}, std::nullopt},
  };
  // The printed index is the variant alternative, which tells failing rows apart because the table
  // has no labels.
  for (const auto& c : cases)
    EXPECT_EQ(rawValueBits(c.value), c.bits) << c.value.index();
}

// ---------------------------------------------------------------------------
// Values of the debugger's types

namespace c = translator::compiler;
using common::BitSize;
using translator::clang::IntegerKind;
// Read from registers that carry a width, over the debugger's types.
using Reg16 = target::Register<int>;
using DV = Value<Reg16, DQT>;
using DIntegral = IntegralValue<Reg16, DQT>;

using test::internalType;
using test::intType;
DQT uintType() {
  return internalType(c::Unsigned{BitSize{32}, IntegerKind::IntegerUInt, std::nullopt});
}
// The int type as read from the debugging information.
DQT intFromEntry() {
  // Describes a signed 32-bit int whose annotation points at a debugging entry. It differs from a
  // debugger-made int only in that annotation, which lets the equality table show that the origin
  // of a type is ignored.
  return DQT({{},
              c::Signed{BitSize{32}, IntegerKind::IntegerInt, std::nullopt},
              HasDIE{file::dwarf::RefDIE{4}, file::dwarf::DIE_NoDIE{}}});
}

// Two values are equal when they hold the same alternative and their fields match, with two
// allowances: register widths (16 against 56) and type origin do not count. A register still
// differs from no register, and bank 1 from no bank. Floating numbers follow the language's own
// comparison, so NaN differs from itself while +0 equals -0.
TEST(ValueEquality, ComparesAlternativeAndEveryField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    DV left;
    DV right;
    bool equal;
  } cases[] = {
      {"registers differing in width", DIntegral{Reg16{1, 16, std::nullopt}, intType(), 5},
       DIntegral{Reg16{1, 56, std::nullopt}, intType(), 5}, true},
      {"registers of other names", DIntegral{Reg16{1, 16, std::nullopt}, intType(), 5},
       DIntegral{Reg16{2, 16, std::nullopt}, intType(), 5}, false},
      {"register and none", DIntegral{Reg16{1, 16, std::nullopt}, intType(), 5},
       DIntegral{std::nullopt, intType(), 5}, false},
      {"numbers", DIntegral{std::nullopt, intType(), 5}, DIntegral{std::nullopt, intType(), 6},
       false},
      {"types", DIntegral{std::nullopt, intType(), 5}, DIntegral{std::nullopt, uintType(), 5},
       false},
      {"where the types came from", DIntegral{std::nullopt, intType(), 5},
       DIntegral{std::nullopt, intFromEntry(), 5}, true},
      {"double NaN", DoubleValue<DQT>{intType(), nan}, DoubleValue<DQT>{intType(), nan}, false},
      {"float +0 and -0", FloatValue<DQT>{intType(), 0.0F}, FloatValue<DQT>{intType(), -0.0F},
       true},
      {"address banks", AddressValue<DQT>{voidPointer<DQT>(), dataAt(8, 1)},
       AddressValue<DQT>{voidPointer<DQT>(), dataAt(8, std::nullopt)}, false},
      {"same address", AddressValue<DQT>{voidPointer<DQT>(), dataAt(8, 1)},
       AddressValue<DQT>{voidPointer<DQT>(), dataAt(8, 1)}, true},
      {"record lengths", RecordValue<DQT>{intType(), {1, 2}}, RecordValue<DQT>{intType(), {1}},
       false},
      {"integer and address", DIntegral{std::nullopt, voidPointer<DQT>(), 8},
       AddressValue<DQT>{voidPointer<DQT>(), dataAt(8, std::nullopt)}, false},
  };
  // Both operators are checked because they could drift apart. For the NaN row, == must be false
  // and != true.
  for (const auto& k : cases) {
    EXPECT_EQ(k.left == k.right, k.equal) << k.what;
    EXPECT_EQ(k.left != k.right, !k.equal) << k.what;
  }
}

TEST(ValueType, ReadsAndReplacesTheTypeOfEveryAlternative) {
  // The type is only a label on the value: here an address and a record carry int, and the checks
  // below still expect it to be read and replaced without regard to the alternative.
  const DV values[] = {
      DIntegral{Reg16{3, 8, std::nullopt}, intType(), -7},
      FloatValue<DQT>{intType(), 1.5F},
      DoubleValue<DQT>{intType(), 2.5},
      AddressValue<DQT>{intType(), dataAt(9, 2)},
      RecordValue<DQT>{intType(), {4, 5}},
  };
  for (const DV& v : values) {
    EXPECT_EQ(common::show(valueType(v)), "int") << v.index();
    // Replacing the type must not convert the value, so an address labelled int stays an address
    // when relabelled void*. Putting int back must then give a value equal to the starting one.
    const DV replaced = withValueType(v, voidPointer<DQT>());
    EXPECT_EQ(replaced.index(), v.index());
    EXPECT_EQ(common::show(valueType(replaced)), "void*") << v.index();
    EXPECT_EQ(withValueType(replaced, intType()), v) << v.index();
  }
  // The round trip above cannot notice a lost register width, because equality ignores it. The
  // width 8 is therefore read directly here, next to the register name and the number.
  const auto replaced = withValueType(values[0], uintType());
  const auto& integral = std::get<DIntegral>(replaced);
  EXPECT_EQ(integral.fromRegister->treg, 3);
  EXPECT_EQ(integral.fromRegister->regWidth, 8);
  EXPECT_EQ(integral.integer, -7);
}

// An address without a bank becomes an integer that keeps the pointer type and names no register.
// The bits are reinterpreted rather than range-checked: offset 2^63 has only the top bit set, so
// as a signed 64-bit number it is the smallest integer.
TEST(AvoidAddressValue, TurnsOnlyAnUnbankedAddressIntoAnInteger) {
  const std::uint64_t topBit = 0x8000'0000'0000'0000;
  const DV unbanked = AddressValue<DQT>{voidPointer<DQT>(), dataAt(topBit, std::nullopt)};
  const DV integral = avoidAddressValue(unbanked);
  // get_if gives null for another alternative, and the assertion stops the test before the fields
  // are read through it.
  const auto* i = std::get_if<DIntegral>(&integral);
  ASSERT_NE(i, nullptr);
  EXPECT_FALSE(i->fromRegister);
  EXPECT_EQ(common::show(i->type), "void*");
  EXPECT_EQ(i->integer, std::numeric_limits<std::int64_t>::min());

  // Bank 0 counts as a bank, so that address must come back unchanged even though its offset
  // matches the converted one. Turning it into an integer would lose the bank.
  const DV others[] = {
      AddressValue<DQT>{voidPointer<DQT>(), dataAt(topBit, 0)},
      DIntegral{Reg16{1, 16, std::nullopt}, intType(), 3},
      DoubleValue<DQT>{intType(), 0.5},
      RecordValue<DQT>{intType(), {1}},
  };
  for (const DV& v : others)
    EXPECT_EQ(avoidAddressValue(v), v) << v.index();
}

TEST(ShownValue, TypeIsTheFirstFieldOfEitherAlternative) {
  using common::options::Interpreter;
  // The text is a function of the interpreter rather than a stored string, so one shown value can
  // be written differently for MI and for the console.
  const ShownValue<int> scalar =
      ShownScalar<int>{intType(), std::nullopt, std::nullopt,
                       [](Interpreter i) { return i == Interpreter::MI ? "mi" : "c"; }};
  const ShownValue<int> compound =
      ShownCompound<int>{internalType(c::Struct{c::Tag{c::TagIdent{1}, "pair"}}), "p", {scalar}};
  EXPECT_EQ(common::show(shownType(scalar)), "int");
  EXPECT_EQ(common::show(shownType(compound)), "struct pair");
  // The compound holds its member as a complete shown value, so the member's text function must
  // still answer for both interpreters when reached through the parent.
  const auto& members = std::get<ShownCompound<int>>(compound).shownChildren;
  ASSERT_EQ(members.size(), 1U);
  const auto& text = std::get<ShownScalar<int>>(members[0]).shownText;
  EXPECT_EQ(text(Interpreter::MI), "mi");
  EXPECT_EQ(text(Interpreter::Console), "c");
}

// ---------------------------------------------------------------------------
// Parsed expressions

using namespace test;
using common::options::Qualifier;

// The order in which the qualifiers are listed is not kept in the written text: Volatile followed
// by Const is shown as const volatile.
PointerSpecifier pointer(std::initializer_list<Qualifier> qs) { return PointerSpecifier{{qs}}; }

TEST(ParsedExpressionEquality, ComparesAlternativeAndEveryField) {
  const auto a = sym("a");
  const Ptr x1 = sym("x");
  // Always gives a present suffix, even when the size is empty. That is distinct from a literal
  // with no suffix at all, which the first row of the table compares with an empty suffix.
  const auto suffix = [](std::optional<std::int64_t> size, bool u) {
    return std::optional(IntegerSuffix{size, u});
  };
  // The rows change one thing at a time, so a failing label names the field that equality
  // overlooked. Specifier order counts: unsigned char and char unsigned are different trees
  // although C treats them as one type. A const qualifier also differs from a typedef spelled
  // const. The rows for deep right operands and separately built trees need the comparison to
  // descend into children and compare their contents, not their identity.
  const struct {
    const char* what;
    Ptr left;
    Ptr right;
    bool equal;
  } cases[] = {
      {"no suffix vs empty suffix", mk(TermLitInt{std::nullopt, 7}),
       mk(TermLitInt{IntegerSuffix{}, 7}), false},
      {"same suffix and value", mk(TermLitInt{suffix(32, true), 7}),
       mk(TermLitInt{suffix(32, true), 7}), true},
      {"suffix size differs", mk(TermLitInt{suffix(32, true), 7}),
       mk(TermLitInt{suffix(64, true), 7}), false},
      {"suffix signedness differs", mk(TermLitInt{suffix(std::nullopt, false), 7}),
       mk(TermLitInt{suffix(std::nullopt, true), 7}), false},
      {"int value differs", num(7), num(8), false},
      {"double long flag differs", mk(TermLitDouble{true, 1.5}), mk(TermLitDouble{false, 1.5}),
       false},
      {"float vs double", mk(TermLitFloat{1.5F}), mk(TermLitDouble{false, 1.5}), false},
      {"plus and minus zero", mk(TermLitDouble{false, 0.0}), mk(TermLitDouble{false, -0.0}), true},
      {"float NaN", mk(TermLitFloat{std::nanf("")}), mk(TermLitFloat{std::nanf("")}), false},
      {"register with and without name", mk(TermRegister<Reg>{Reg::Reg_A, std::nullopt}),
       mk(TermRegister<Reg>{Reg::Reg_A, "a"}), false},
      {"register same name", mk(TermRegister<Reg>{Reg::Reg_A, "a"}),
       mk(TermRegister<Reg>{Reg::Reg_A, "a"}), true},
      {"register differs", mk(TermRegister<Reg>{Reg::Reg_A, "a"}),
       mk(TermRegister<Reg>{Reg::Reg_B, "a"}), false},
      {"symbols of one text", sym("count"), sym("count"), true},
      {"symbols of two texts", sym("count"), sym("Count"), false},
      {"characters", mk(TermLitChar{U'a'}), mk(TermLitChar{U'b'}), false},
      {"address banks", mk(TermLitAddress{FullAddress{Address{5}, MemoryKind::Code, Bank{1}}}),
       mk(TermLitAddress{FullAddress{Address{5}, MemoryKind::Code, std::nullopt}}), false},
      {"history", mk(TermHistory{3}), mk(TermHistory{3}), true},
      {"cast specifier order", cast({word("unsigned"), word("char")}, {}, a),
       cast({word("char"), word("unsigned")}, {}, a), false},
      {"cast pointer qualifiers", cast({word("char")}, {pointer({Qualifier::Const})}, a),
       cast({word("char")}, {pointer({})}, a), false},
      {"cast pointer count", cast({word("char")}, {pointer({})}, a),
       cast({word("char")}, {pointer({}), pointer({})}, a), false},
      {"tag names", cast({TaggedSpecifier{{TagKeyword::Struct, "a"}}}, {}, x1),
       cast({TaggedSpecifier{{TagKeyword::Struct, "b"}}}, {}, x1), false},
      {"tag keywords", cast({TaggedSpecifier{{TagKeyword::Struct, "a"}}}, {}, x1),
       cast({TaggedSpecifier{{TagKeyword::Union, "a"}}}, {}, x1), false},
      {"same tagged cast", cast({TaggedSpecifier{{TagKeyword::Enum, "e"}}}, {}, x1),
       cast({TaggedSpecifier{{TagKeyword::Enum, "e"}}}, {}, sym("x")), true},
      {"qualifier vs typedef", cast({BasicQualifier{Qualifier::Const}}, {}, a),
       cast({TypedefSpecifier{"const"}}, {}, a), false},
      {"sizeof types", mk(SizeOfType{{word("int")}, {}}), mk(SizeOfType{{word("int")}, {}}), true},
      {"binary operators", bin(Op::Add, a, x1), bin(Op::Sub, a, x1), false},
      {"deep right operands", bin(Op::Add, a, un(Op::Sub, num(1))),
       bin(Op::Add, a, un(Op::Sub, num(2))), false},
      {"separately built trees", tern(a, bin(Op::Mul, x1, num(2)), un(Op::Bang, x1)),
       tern(sym("a"), bin(Op::Mul, sym("x"), num(2)), un(Op::Bang, sym("x"))), true},
      {"ternary vs binary", tern(a, a, a), bin(Op::Comma, a, a), false},
  };
  for (const auto& c : cases) {
    // The operands are dereferenced so that the trees are compared. Comparing the pointers would
    // ask whether both sides are the same node.
    EXPECT_EQ(*c.left == *c.right, c.equal) << c.what;
    EXPECT_EQ(*c.left != *c.right, !c.equal) << c.what;
  }
}

TEST(ParsedExpressionEquality, FrameAddressEqualsOnlyItself) {
  // The other leaves are given zero or empty contents where they take any, and one symbol is
  // spelled cfa. Telling them from the frame address must therefore rest on the alternative held,
  // not on the payload or the written name.
  const std::vector<Ptr> others = {
      mk(TermRegister<Reg>{Reg::Reg_A, std::nullopt}),
      sym("cfa"),
      num(0),
      mk(TermLitChar{0}),
      mk(TermLitFloat{0}),
      mk(TermLitDouble{false, 0}),
      mk(TermLitAddress{FullAddress{}}),
      mk(TermHistory{0}),
      tern(num(0), num(0), num(0)),
      bin(Op::Add, num(0), num(0)),
      un(Op::Sub, num(0)),
      cast({word("int")}, {}, num(0)),
      mk(SizeOfType{{word("int")}, {}}),
  };
  EXPECT_EQ(*mk(TermCFA{}), *mk(TermCFA{}));
  for (const auto& other : others)
    EXPECT_NE(*mk(TermCFA{}), *other) << other->index();
}

TEST(ParsedExpressionEquality, ANaNInsideATreeMakesItUnequalToItself) {
  // The same object stands on both sides of the comparison below. A shortcut that called a tree
  // equal to itself by address would break this, as NaN has to make its whole tree unequal.
  const auto tree = bin(Op::Add, sym("a"), mk(TermLitDouble{false, std::nan("")}));
  EXPECT_NE(*tree, *tree);
}

TEST(TypeTextPieces, ShowAsWritten) {
  // A pointer with qualifiers is written with a trailing space, while a bare one is just the star.
  // That space is why a cast to two pointer levels reads (int* const *) and why sizeof(char* const
  // ) has a gap before its closing parenthesis.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {common::show(pointer({})), "*"},
      {common::show(pointer({Qualifier::Const})), "* const "},
      {common::show(pointer({Qualifier::Volatile, Qualifier::Const})), "* const volatile "},
      {common::show(SpecifierQualifier{word("unsigned")}), "unsigned"},
      {common::show(SpecifierQualifier{BasicQualifier{Qualifier::Far}}), "__far"},
      {common::show(SpecifierQualifier{TaggedSpecifier{{TagKeyword::Struct, "node"}}}),
       "struct node"},
      {common::show(SpecifierQualifier{TaggedSpecifier{{TagKeyword::Union, "u"}}}), "union u"},
      {common::show(SpecifierQualifier{TaggedSpecifier{{TagKeyword::Enum, "e"}}}), "enum e"},
      {common::show(SpecifierQualifier{TypedefSpecifier{"size_t"}}), "size_t"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

// The annotation compares equal whatever it holds, which keeps type equality independent of where
// a type was read. As == cannot tell the two kinds apart, the remaining checks go through the
// shown text and the accessors.
TEST(TypeAnnotation, AnyTwoAreEqual) {
  const TypeAnnotation internal = InternalQT{};
  const TypeAnnotation fromEntry = HasDIE{file::dwarf::RefDIE{12}, file::dwarf::DIE_NoDIE{}};
  EXPECT_TRUE(internal == fromEntry);
  EXPECT_FALSE(internal != fromEntry);
  EXPECT_EQ(common::show(internal), "internal");
  EXPECT_EQ(common::show(fromEntry), "RefDIE {refNode = 12}");
  EXPECT_EQ(refDIE(fromEntry), file::dwarf::RefDIE{12});
  EXPECT_TRUE(std::holds_alternative<file::dwarf::DIE_NoDIE>(die(fromEntry)));
}

// Only a type read from debugging information has an entry. Asking a debugger-made type for one
// throws instead of returning an empty entry, so callers must know which kind they hold.
TEST(TypeAnnotation, EntryOfADebuggerMadeTypeIsAnInternalError) {
  const TypeAnnotation internal = InternalQT{};
  EXPECT_THROW(refDIE(internal), common::MyException);
  EXPECT_THROW(die(internal), common::MyException);
}

TEST(DebuggerTypes, VoidAndVoidPointerAreMadeByTheDebuggerWithoutQualifiers) {
  namespace c = translator::compiler;
  const DQT v = voidType();
  // The fields are inspected one by one because comparing whole types would hide a wrong
  // annotation.
  EXPECT_TRUE(v.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<c::Void>(v.rawTypePart));
  EXPECT_TRUE(std::holds_alternative<InternalQT>(v.rawAnnotation));

  const DQT p = voidPointer<DQT>();
  EXPECT_TRUE(p.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(p.rawAnnotation));
  // The pointee is checked as closely as the pointer itself, after the assertion has ruled out a
  // null result.
  const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&p.rawTypePart);
  ASSERT_NE(pointer, nullptr);
  EXPECT_TRUE(pointer->pointee->rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<c::Void>(pointer->pointee->rawTypePart));
  EXPECT_TRUE(std::holds_alternative<InternalQT>(pointer->pointee->rawAnnotation));
}

// ---------------------------------------------------------------------------
// showExpr

TEST(ShowExpr, WritesOnlyTheParenthesesPrecedenceNeeds) {
  // Subtraction groups to the left and assignment to the right, so a-b-c and a=b=c need no
  // parentheses, while a-(b-c) and (a=b)=c do. Some forms are bracketed by convention rather than
  // need: a starred number gives *(5), and a subscript's base is bracketed unless it is a plain
  // name, as in (s.f)[i] and (a[1])[2]. A subscript's own brackets already enclose its index, so
  // a[i,j] stays bare, whereas a comma inside an addition or a ternary branch is wrapped.
  const auto a = sym("a"), b = sym("b"), c = sym("c"), d = sym("d"), x = sym("x"), y = sym("y");
  const auto p = sym("p"), i = sym("i"), j = sym("j"), s = sym("s"), f = sym("f");
  const auto c1 = sym("c1"), c2 = sym("c2");
  const auto intT = std::vector<SpecifierQualifier>{word("int")};
  const struct {
    Ptr tree;
    std::string expected;
  } cases[] = {
      {bin(Op::Store, a, b), "a=b"},
      {bin(Op::Comma, a, b), "a,b"},
      {bin(Op::Sub, bin(Op::Sub, a, b), c), "a-b-c"},
      {bin(Op::Sub, a, bin(Op::Sub, b, c)), "a-(b-c)"},
      {bin(Op::Store, a, bin(Op::Store, b, c)), "a=b=c"},
      {bin(Op::Store, bin(Op::Store, a, b), c), "(a=b)=c"},
      {bin(Op::Mul, bin(Op::Add, a, b), c), "(a+b)*c"},
      {bin(Op::Add, a, bin(Op::Mul, b, c)), "a+b*c"},
      {bin(Op::ShlAsg, a, bin(Op::LogOr, b, c)), "a<<=b||c"},
      {bin(Op::MulAsg, cast(intT, {}, x), y), "((int) x)*=y"},
      {bin(Op::Store, un(Op::Star, p), y), "*p=y"},
      {bin(Op::AndAsg, bin(Op::LT, a, b), y), "(a<b)&=y"},
      {bin(Op::Store, bin(Op::Dot, s, f), y), "s.f=y"},
      {un(Op::Star, num(5)), "*(5)"},
      {un(Op::SizeOf, cast(intT, {}, x)), "sizeof ((int) x)"},
      {un(Op::SizeOf, un(Op::Sub, x)), "sizeof -x"},
      {bin(Op::Subscript, mk(SizeOfType{intT, {}}), i), "(sizeof(int))[i]"},
      {bin(Op::Add, mk(SizeOfType{intT, {}}), i), "sizeof(int)+i"},
      {un(Op::Sub, bin(Op::Add, a, b)), "-(a+b)"},
      {un(Op::Star, bin(Op::Add, p, num(1))), "*(p+1)"},
      {un(Op::PostInc, un(Op::Star, p)), "(*p)++"},
      {un(Op::Star, un(Op::PostInc, p)), "*p++"},
      {un(Op::Bang, bin(Op::EQ, a, b)), "!(a==b)"},
      {un(Op::BitNot, un(Op::AddrOf, x)), "~&x"},
      {cast(intT, {}, bin(Op::Add, a, b)), "(int) (a+b)"},
      {bin(Op::Add, cast(intT, {}, x), y), "(int) x+y"},
      {cast({word("char")}, {pointer({})}, p), "(char*) p"},
      {cast(intT, {}, un(Op::Sub, x)), "(int) -x"},
      {cast({word("unsigned"), word("int")}, {}, x), "(unsigned int) x"},
      {cast({BasicQualifier{Qualifier::Const}, word("char")}, {pointer({})}, p), "(const char*) p"},
      {cast(intT, {pointer({Qualifier::Const}), pointer({})}, p), "(int* const *) p"},
      {cast({TaggedSpecifier{{TagKeyword::Struct, "node"}}}, {pointer({})}, p), "(struct node*) p"},
      {un(Op::PostInc, cast(intT, {}, x)), "((int) x)++"},
      {bin(Op::Subscript, sym("arr"), bin(Op::Add, i, num(1))), "arr[i+1]"},
      {bin(Op::Subscript, bin(Op::Dot, s, f), i), "(s.f)[i]"},
      {bin(Op::Subscript, bin(Op::Subscript, a, num(1)), num(2)), "(a[1])[2]"},
      {bin(Op::Subscript, un(Op::Star, p), num(0)), "(*p)[0]"},
      {bin(Op::Subscript, un(Op::PostInc, p), num(0)), "(p++)[0]"},
      {bin(Op::Dot, bin(Op::Subscript, a, i), f), "a[i].f"},
      {bin(Op::Arrow, p, f), "p->f"},
      {tern(c, bin(Op::Store, a, b), d), "c?(a=b):d"},
      {tern(bin(Op::LogOr, a, b), x, y), "a||b?x:y"},
      {tern(c1, a, tern(c2, b, d)), "c1?a:c2?b:d"},
      {tern(tern(c1, a, b), x, y), "(c1?a:b)?x:y"},
      {tern(bin(Op::Store, a, b), x, y), "(a=b)?x:y"},
      {bin(Op::Add, x, bin(Op::Comma, a, b)), "x+(a,b)"},
      {tern(c, bin(Op::Comma, a, b), d), "c?(a,b):d"},
      {bin(Op::Subscript, a, bin(Op::Comma, i, j)), "a[i,j]"},
      {bin(Op::Comma, bin(Op::Comma, a, b), c), "a,b,c"},
      {bin(Op::Comma, a, bin(Op::Comma, b, c)), "a,(b,c)"},
      {mk(SizeOfType{{word("unsigned"), word("int")}, {}}), "sizeof(unsigned int)"},
      {mk(SizeOfType{{word("char")}, {pointer({Qualifier::Const})}}), "sizeof(char* const )"},
      {un(Op::PostInc, mk(SizeOfType{intT, {}})), "(sizeof(int))++"},
      {un(Op::SizeOf, x), "sizeof x"},
      {un(Op::SizeOf, bin(Op::Add, a, b)), "sizeof (a+b)"},
      {un(Op::SizeOf, un(Op::Star, p)), "sizeof *p"},
      {un(Op::Inc, x), "++x"},
      {un(Op::Dec, x), "--x"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(text(k.tree), k.expected);
}

TEST(ShowExpr, KeepsRunTogetherOperatorCharactersApart) {
  // A space goes in only where two neighbouring characters would be read as another token: - -x
  // without it would be a decrement, and a& &b would be a logical and. Pairs that form no operator
  // stay together, as in a-+b and a**b. The sign of a negative literal counts too, giving a- -5.
  // Before a dot, 1 .f avoids starting a floating number, and $a .f avoids the form $a.f, which is
  // how a register with the name f is written.
  const auto a = sym("a"), b = sym("b"), x = sym("x"), y = sym("y");
  const struct {
    Ptr tree;
    std::string expected;
  } cases[] = {
      {un(Op::Sub, un(Op::Sub, x)), "- -x"},
      {un(Op::Add, un(Op::Add, x)), "+ +x"},
      {un(Op::Sub, un(Op::PreDec, x)), "- --x"},
      {un(Op::AddrOf, un(Op::AddrOf, x)), "& &x"},
      {bin(Op::Sub, a, un(Op::Sub, b)), "a- -b"},
      {bin(Op::Add, a, un(Op::PreInc, b)), "a+ ++b"},
      {bin(Op::And, a, un(Op::AddrOf, b)), "a& &b"},
      {bin(Op::LogAnd, a, un(Op::AddrOf, b)), "a&& &b"},
      {bin(Op::Sub, a, num(-5)), "a- -5"},
      {bin(Op::Add, un(Op::PostInc, x), y), "x++ +y"},
      {bin(Op::Sub, a, un(Op::Add, b)), "a-+b"},
      {bin(Op::Mul, a, un(Op::Star, b)), "a**b"},
      {bin(Op::Dot, num(1), sym("f")), "1 .f"},
      {bin(Op::Dot, mk(TermRegister<Reg>{Reg::Reg_A, std::nullopt}), sym("f")), "$a .f"},
      {bin(Op::Dot, a, sym("f")), "a.f"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(text(k.tree), k.expected);
}

TEST(ShowExpr, WritesLeavesWithoutParentheses) {
  // The text drops details that the tree keeps: an integer's suffix is not written, and code and
  // data addresses look alike, in decimal after an @. Two unequal trees can therefore share one
  // text. The smallest integer is spelled as a subtraction because its magnitude does not fit a
  // signed 64-bit literal.
  const struct {
    Ptr tree;
    std::string expected;
  } cases[] = {
      {mk(TermLitInt{IntegerSuffix{32, true}, 10}), "10"},
      {mk(TermLitInt{std::nullopt, -9223372036854775807 - 1}), "-9223372036854775808"},
      {mk(TermHistory{3}), "$3"},
      {mk(TermHistory{-1}), "$-1"},
      {mk(TermCFA{}), "$cfa"},
      {mk(TermRegister<Reg>{Reg::Reg_A, std::nullopt}), "$a"},
      {mk(TermRegister<Reg>{Reg::Reg_C, "x"}), "$c.x"},
      {mk(TermLitAddress{FullAddress{Address{4660}, MemoryKind::Code, std::nullopt}}), "@4660"},
      {un(Op::Sub, mk(TermLitAddress{FullAddress{Address{1}, MemoryKind::Data, std::nullopt}})),
       "-@1"},
      {sym("counter"), "counter"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(text(k.tree), k.expected);
}

TEST(ShowExpr, WritesFloatingValuesWithTheirShortestDigits) {
  // Magnitudes from 0.1 up to but not including 10^7 are written plainly, others apart from zero
  // with an exponent: 9999999.0 stays plain while 1.0e7 does not, and 0.09999 becomes 9.999e-2. At
  // least one digit follows the point. Digits are the fewest that identify the number in its own
  // precision, so 0.1F gives 0.1 rather than the longer digits of its value as a double. Zero
  // keeps its sign; NaN shows none.
  const struct {
    Ptr tree;
    std::string expected;
  } cases[] = {
      {mk(TermLitDouble{false, 0.1}), "0.1"},
      {mk(TermLitDouble{false, 100.0}), "100.0"},
      {mk(TermLitDouble{false, 1.0e-3}), "1.0e-3"},
      {mk(TermLitDouble{false, 1.0e7}), "1.0e7"},
      {mk(TermLitDouble{false, 1.2345678e7}), "1.2345678e7"},
      {mk(TermLitDouble{false, 5.0e-2}), "5.0e-2"},
      {mk(TermLitDouble{false, 0.0}), "0.0"},
      {mk(TermLitDouble{false, -0.0}), "-0.0"},
      {mk(TermLitDouble{false, std::nan("")}), "NaN"},
      {mk(TermLitDouble{false, -std::numeric_limits<double>::infinity()}), "-Infinity"},
      {mk(TermLitDouble{true, std::numeric_limits<double>::infinity()}), "Infinity"},
      {mk(TermLitDouble{false, 1.0}), "1.0"},
      {mk(TermLitDouble{false, 0.5}), "0.5"},
      {mk(TermLitDouble{false, 1234567.0}), "1234567.0"},
      {mk(TermLitDouble{false, 9999999.0}), "9999999.0"},
      {mk(TermLitDouble{false, 0.1234}), "0.1234"},
      {mk(TermLitDouble{false, 0.09999}), "9.999e-2"},
      {mk(TermLitDouble{false, -2.5}), "-2.5"},
      {mk(TermLitDouble{false, 1.0e100}), "1.0e100"},
      {mk(TermLitDouble{false, std::numeric_limits<double>::denorm_min()}), "5.0e-324"},
      {mk(TermLitFloat{0.1F}), "0.1"},
      {mk(TermLitFloat{16777216.0F}), "1.6777216e7"},
      {mk(TermLitFloat{std::numeric_limits<float>::max()}), "3.4028235e38"},
      {mk(TermLitFloat{-0.0F}), "-0.0"},
      {mk(TermLitFloat{std::nanf("")}), "NaN"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(text(k.tree), k.expected);
}

TEST(ShowExpr, WritesControlCharactersByTheirEscapes) {
  // Control characters with a short escape use it, such as \e for 27. The others take three octal
  // digits: 0x9b is 2*64 + 3*8 + 3, hence \233. The backslash and the single quote are escaped so
  // the literal stays readable, while a printable character outside ASCII is written as itself.
  const struct {
    char32_t character;
    std::string expected;
  } cases[] = {
      {U'\t', "'\\t'"}, {27, "'\\e'"},    {U'\\', "'\\\\'"}, {U'\'', "'\\''"},
      {U'a', "'a'"},    {U'\n', "'\\n'"}, {7, "'\\a'"},      {U'\u00e9', "'\u00e9'"},
      {0, "'\\000'"},   {1, "'\\001'"},   {0x7f, "'\\177'"}, {0x9b, "'\\233'"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(text(mk(TermLitChar{k.character})), k.expected);
}

// Trees as deep as the parser allows (4,096 tokens) are compared, written and
// destroyed on a thread whose stack could not hold one call per level.
TEST(ParsedExpression, DeepTreesNeedNoCallStack) {
  // 4,095 minus signs and one name make exactly 4,096 tokens.
  constexpr int depth = 4095;
  const auto negations = [](const char* leaf) {
    Ptr tree = sym(leaf);
    for (int k = 0; k < depth; ++k)
      tree = un(Op::Sub, tree);
    return tree;
  };
  // Each level adds two tokens, a name and a minus, hence half the depth: 2,047 levels and the
  // leaf make 4,095 tokens, not counting parentheses. Nesting goes into the right operand, so this
  // covers depth through a binary node where negations covers a unary one.
  const auto differences = [](const char* leaf) {
    Ptr tree = sym(leaf);
    for (int k = 0; k < depth / 2; ++k)
      tree = bin(Op::Sub, sym("a"), tree);
    return tree;
  };
  // The flags start at the opposite of what is expected, so the test fails if the work never runs.
  struct Results {
    bool sameNegations = false, otherNegations = true, sameDifferences = false;
    std::string negationText, differenceText;
  } results;
  const auto work = [&] {
    // The trees are temporaries that die at the end of each statement. Their destruction therefore
    // happens inside this function, on the small stack, along with building, comparing and writing
    // them. Keeping a tree in results would move its destruction to the ordinary stack.
    results.sameNegations = *negations("x") == *negations("x");
    results.otherNegations = *negations("x") == *negations("y");
    results.sameDifferences = *differences("x") == *differences("x");
    results.negationText = text(negations("x"));
    results.differenceText = text(differences("x"));
  };
  runOnSmallStack(work);
  EXPECT_TRUE(results.sameNegations);
  EXPECT_FALSE(results.otherNegations);
  EXPECT_TRUE(results.sameDifferences);
  std::string negationText;
  // Counting from 1 gives one round fewer than there are signs, since the last sign touches the
  // name: 4,094 times "- " and then "-x".
  for (int k = 1; k < depth; ++k)
    negationText += "- ";
  EXPECT_EQ(results.negationText, negationText + "-x");
  std::string differenceText;
  // The innermost subtraction needs no parentheses, so 2,047 levels open 2,046 of them, and the
  // same number is closed after a-x.
  for (int k = 1; k < depth / 2; ++k)
    differenceText += "a-(";
  differenceText += "a-x" + std::string(depth / 2 - 1, ')');
  EXPECT_EQ(results.differenceText, differenceText);
}

} // namespace
} // namespace vornale::debugger::expression
